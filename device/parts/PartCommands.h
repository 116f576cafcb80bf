#pragma once

#include "device/DeviceCommand.h"
#include "device/IDeviceCommandMonitor.h"
#include "device/parts/PartGuard.h"
#include "shared/system/ValidatePointer.h"

#include <string>

// The exchanges of the parts that are not motors: each goes through the monitor's checked forms, so
// a failed transfer or a refused reply reaches the caller wrapped in the sending sentence, and a
// reply is used only when the scanner accepted the command.
inline void SendPartCommand(IDeviceCommandMonitor& monitor, const DeviceCommand& packet,
                            const std::string& text, const char* file, int line, const char* sending)
{
    Guarded(file, line, sending, [&] { monitor.SendCommand(packet, text.c_str()); });
}

inline DeviceCommand ExchangePartCommand(IDeviceCommandMonitor& monitor, const DeviceCommand& packet,
                                         const std::string& text, const char* file, int line,
                                         const char* sending)
{
    return Guarded(file, line, sending,
                   [&]
                   {
                       DeviceCommand reply;
                       monitor.Exchange(packet, reply, text.c_str());
                       return reply;
                   });
}

// The latest status header, polled as every part does: 5000 ms in all, every 150 ms.
inline CRefPtr<IScanlineHeader> PollPartStatus(IDeviceCommandMonitor& monitor)
{
    constexpr std::uint32_t kPollTimeoutMs = 5000;
    constexpr std::uint32_t kPollPeriodMs = 150;
    CRefPtr<IScanlineHeader> header = monitor.PollForScannerStatus(kPollTimeoutMs, kPollPeriodMs);
    VALIDATE_POINTER_VX_v2(header.Get(), 0);
    return header;
}

// The body of every factory: the chosen class, created and checked.
template <class Result, class Chosen> CRefPtr<Result> CreateCheckedPart(const char* file, int line)
{
    return Guarded(file, line, "Error in method CreatePart()",
                   []
                   {
                       CRefPtr<Result> part = new Chosen();
                       ThrowIfNull(part.Get());
                       return part;
                   });
}
