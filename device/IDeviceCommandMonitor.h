#pragma once

#include "compat/Export.h"
#include "device/DeviceCommand.h"
#include "device/IImageDataListener.h"
#include "device/IScanComm.h"
#include "device/IScanCommStatusListener.h"
#include "device/IScanlineHeader.h"
#include "framework/ui_framework/RefPtr.h"

#include <cstdint>
#include <memory>

// The one door through which every scanner part talks to the scanner: it serialises the command
// exchanges of all parts, keeps a time-stamped record of them for the command log, and hands the
// parts the scanner's status headers.
class ORVELLE_API IDeviceCommandMonitor : public IScanCommStatusListener
{
public:
    // One record of the command log: the caller's description, a copy of the packet (all zero for
    // an event that is not a command) and the time in 100 ns units since 1601 (UTC).
    class ORVELLE_API CCommandLogEntry
    {
    public:
        static constexpr std::size_t kMaxText = 255;

        // The text is copied as it is (never used as a format) and cut at kMaxText characters.
        CCommandLogEntry(const char* text, const DeviceCommand* packet, std::uint64_t time);
        virtual ~CCommandLogEntry() = default;

        const char* GetText() const { return m_text; }
        const DeviceCommand& GetPacket() const { return m_packet; }
        std::uint64_t GetTime() const { return m_time; }

    private:
        char m_text[kMaxText + 1] = {};
        DeviceCommand m_packet;
        std::uint64_t m_time = 0;
    };

    // The exchanges. The wait value is kept for the callers and changes nothing. Command and
    // CommandResponse report a failed exchange to the user and return normally; the reply then
    // holds whatever the exchange left in it.
    virtual void Command(const DeviceCommand& packet, std::uint32_t wait, const char* text) = 0;
    virtual void CommandResponse(const DeviceCommand& packet, DeviceCommand* reply, std::uint32_t wait,
                                 const char* text) = 0;
    // The only way to send IMAGER_RUN; failures are thrown.
    virtual void StartImaging(const DeviceCommand& packet, const CRefPtr<IImageDataListener>& listener,
                              std::uint32_t wait, const char* text) = 0;
    // Appends the queued entries to the command log and empties the queue. A null name means
    // COMMAND.LOG in the log folder.
    virtual void WriteCommandLog(const char* name, bool writePackets, bool writeTexts, bool writeTimes) = 0;
    virtual CRefPtr<IScanlineHeader> GetScannerStatus() = 0;
    // Asks for a header until one comes or the time-out has passed (measured on the clock, so the
    // comm object's own waits count too).
    virtual CRefPtr<IScanlineHeader> PollForScannerStatus(std::uint32_t timeoutMs,
                                                          std::uint32_t periodMs) = 0;
    virtual void ClearScannerStatus() = 0;
    virtual std::unique_ptr<std::uint8_t[]> RetrieveData(const DeviceCommand* command,
                                                         DeviceCommand* reply) = 0;
    virtual void Initialize() = 0;
    virtual std::uint64_t GetTime() = 0;

    // The exchanges for callers that keep what the scanner answers: logged and serialised as the
    // ones above, but a failed transfer, a reply the device refused (info byte not 0) or a reply to
    // another command is thrown to the caller and nothing is reported on the way.
    virtual void SendCommand(const DeviceCommand& packet, const char* text) = 0;
    // The comm object, for the transfers that go to it directly (the EEPROM's bulk transfers).
    virtual CRefPtr<IScanComm> GetScanComm() const = 0;
    virtual void Exchange(const DeviceCommand& packet, DeviceCommand& reply, const char* text) = 0;
};
