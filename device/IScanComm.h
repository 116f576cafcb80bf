#pragma once

#include "compat/Export.h"
#include "device/DeviceCommand.h"
#include "device/IImageDataListener.h"
#include "device/IScanCommStatusListener.h"
#include "device/IScanlineHeader.h"
#include "device/UsbDeviceRecord.h"
#include "framework/ui_framework/RefPtr.h"
#include "shared/system/Error.h"

#include <cstdint>
#include <memory>
#include <string>

class CUSBInterface;
class IDevice;

// The scanner's transport: the command channel on pipe 4 and the image pipe's reading on pipe 2.
// Every failure is raised as a CError; USB failures keep the key "Scanner.UsbTransferError" on the
// innermost cause.
class ORVELLE_API IScanComm : public virtual IRefCounted
{
public:
    // Ends the log thread and, with drain, the read thread, then drains what the device still holds.
    virtual void StopReadThread(std::int32_t timeoutMs, bool drain) = 0;
    // Ends both threads and marks the device as gone: every later command fails.
    virtual void Stop(std::int32_t timeoutMs) = 0;
    virtual void ResetPipe(std::uint8_t pipe) = 0;
    virtual void Command(const DeviceCommand& command) = 0;
    virtual void CommandResponse(const DeviceCommand& command, DeviceCommand& response) = 0;
    // A bulk read: the bytes the device sent (response's length field says how many), or null when
    // it sent none.
    virtual std::unique_ptr<std::uint8_t[]> RetrieveData(const DeviceCommand* command,
                                                         DeviceCommand* response) = 0;
    // A bulk write of the command's length field in bytes from data.
    virtual void SendData(DeviceCommand* command, DeviceCommand* response, const std::uint8_t* data) = 0;
    virtual void StartImaging(const DeviceCommand& command, const CRefPtr<IImageDataListener>& listener) = 0;
    virtual void StopImaging() = 0;
    virtual SUsbDeviceRecord* GetDeviceRecord() = 0;
    virtual void SetDeviceRecord(const SUsbDeviceRecord& record) = 0;
    // The newest header, starting the read thread and waiting for a first header when needed.
    virtual CRefPtr<IScanlineHeader> GetScannerStatus() = 0;
    virtual void ClearScannerStatus() = 0;
    virtual CRefPtr<IDevice> GetDevice() = 0;
    virtual void SetReadSize(std::uint32_t bytes) = 0;
    virtual void SetReadInterval(std::uint32_t ms) = 0;
    virtual void SetStatusListener(const CRefPtr<IScanCommStatusListener>& listener) = 0;
    virtual void SetAttached(bool attached) = 0;
    virtual bool IsAttached() = 0;
    virtual CUSBInterface* GetUSBInterface() = 0;

    // The device services: bringing a newly attached scanner up and diagnosing it. A comm that has
    // none (a stand-in in a test) refuses each with a CError.
    //
    // Sets the scanner's clock, reads its serial number (when the device has none yet), versions and
    // hardware revision into the device (which the comm then remembers), and returns the revision.
    // The device may be null: then only the revision is learnt.
    virtual std::uint16_t GetHWRev(const CRefPtr<IDevice>& device);
    // The firmware folder's path for the scanner's revision followed by the file name.
    virtual std::string FirmwarePathName(const char* fileName);
    // Sends the firmware file; returns once the restarted scanner has attached again.
    virtual void LoadFirmware(const char* path);
    // Resets the scanner; returns once it has attached again.
    virtual void Reset();
    virtual std::string GetConfigInfoString();
    // Megabytes (2^20 bytes) per second over the command pipe.
    virtual float TestDataRate();
    // Copies the firmware's debug text into the file, once a second; a null path keeps the last one.
    virtual void StartLogging(const char* path);
    virtual void StopLogging();

private:
    [[noreturn]] static void NoDeviceServices(const char* operation)
    {
        throw NewError<CError>(nullptr, "IScanComm", __LINE__, "This scan comm offers no %s().", operation);
    }
};

inline std::uint16_t IScanComm::GetHWRev(const CRefPtr<IDevice>&)
{
    NoDeviceServices("GetHWRev");
}
inline std::string IScanComm::FirmwarePathName(const char*)
{
    NoDeviceServices("FirmwarePathName");
}
inline void IScanComm::LoadFirmware(const char*)
{
    NoDeviceServices("LoadFirmware");
}
inline void IScanComm::Reset()
{
    NoDeviceServices("Reset");
}
inline std::string IScanComm::GetConfigInfoString()
{
    NoDeviceServices("GetConfigInfoString");
}
inline float IScanComm::TestDataRate()
{
    NoDeviceServices("TestDataRate");
}
inline void IScanComm::StartLogging(const char*)
{
    NoDeviceServices("StartLogging");
}
inline void IScanComm::StopLogging()
{
    NoDeviceServices("StopLogging");
}
