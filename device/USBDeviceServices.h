#pragma once

#include "device/DeviceCommand.h"
#include "framework/ui_framework/RefPtr.h"
#include "shared/system/Error.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class CUSBScanComm;
class IDevice;

ORVELLE_DECLARE_ERROR(CUSBDeviceServicesError, CError);

// What a scan comm does besides carrying commands and images: it identifies a newly attached
// scanner (clock, serial number, versions, hardware revision), names and downloads its firmware,
// resets it, describes its USB configuration, measures the transfer rate and copies the firmware's
// debug text into a log file. Firmware download and reset go through the scanner manager's reset
// protocol: the manager is told before the scanner restarts, and the call returns once the scanner
// has attached again. One per scan comm, which it serves through the comm's command channel.
class CUSBDeviceServices
{
public:
    // Command types of the device services.
    static constexpr std::uint8_t kResetCommand = 54;
    static constexpr std::uint8_t kVersionCommand = 55;
    static constexpr std::uint8_t kLogCommand = 60;
    static constexpr std::uint8_t kClockCommand = 62;

    // The clock command: milliseconds since the comm started, then the UTC time in 100 ns steps
    // since 1601.
    static constexpr std::size_t kClockTickOffset = 8;
    static constexpr std::size_t kClockTimeOffset = 12;
    // The version reply.
    static constexpr std::size_t kVersionWord1Offset = 8;
    static constexpr std::size_t kVersionWord3Offset = 12;
    static constexpr std::size_t kVersionWord2Offset = 16;
    static constexpr std::size_t kVersionWord4Offset = 20;
    static constexpr std::size_t kInfoWordOffset = 24;
    static constexpr std::size_t kBootCodeVersionOffset = 48;
    static constexpr std::size_t kVersionFlagOffset = 52;
    static constexpr std::size_t kRevisionOffset = 54;
    // The hardware revision reply.
    static constexpr std::size_t kRevisionReplyOffset = 32;
    // Boot code older than this knows no revision in its version reply.
    static constexpr std::uint32_t kMinimumBootCodeVersion = 601010000;
    // The serial-number block: its number and, when it starts with a character from '0' to 'z',
    // its text.
    static constexpr std::size_t kSerialNumberOffset = 16;
    static constexpr std::size_t kSerialTextOffset = 21;
    // The reset command carries this word, so that a stray command never resets the scanner.
    static constexpr std::size_t kResetGuardOffset = 8;
    static constexpr std::uint32_t kResetGuard = 0x52534554;
    // The log command's switch and the log read's time stamp.
    static constexpr std::size_t kLogSwitchOffset = 8;
    static constexpr std::uint32_t kLogOn = 768;
    static constexpr std::size_t kLogTickOffset = 20;
    // Bulk transfer kinds and targets.
    static constexpr std::uint8_t kSerialKind = 1;
    static constexpr std::uint8_t kSerialTarget = 2;
    static constexpr std::uint8_t kFirmwareTarget = 2;
    static constexpr std::uint8_t kLogTarget = 8;
    static constexpr std::uint32_t kRateTestAddress = 0x20104000;
    static constexpr std::uint32_t kRateTestLength = 0x200000;
    static constexpr std::uint32_t kMaxFirmwareBytes = 512 * 1024;
    // The firmware folder's path id.
    static constexpr std::int32_t kFirmwarePathId = 19;
    static constexpr std::int32_t kLogPollMs = 1000;
    static constexpr std::int32_t kLogStopWaitMs = 2000;

    explicit CUSBDeviceServices(CUSBScanComm& comm);
    CUSBDeviceServices(const CUSBDeviceServices&) = delete;
    CUSBDeviceServices& operator=(const CUSBDeviceServices&) = delete;

    std::uint16_t GetHWRev(const CRefPtr<IDevice>& device);
    std::string FirmwarePathName(const char* fileName);
    void LoadFirmware(const char* path);
    void Reset();
    std::string GetConfigInfoString();
    float TestDataRate();
    void StartLogging(const char* path);
    void StopLogging();

    // The firmware file's name prefix for a hardware revision.
    static const char* FirmwarePrefix(std::uint32_t revision);
    // The firmware file a folder setting names for the revision: the setting itself when it
    // already names a firmware file, else the folder, the revision's prefix and the file name.
    // An empty setting fails with "The FwPath string is missing from the registry.".
    // The revision is asked for only when the prefix is needed.
    static std::string FirmwarePathFromSetting(const char* setting,
                                               const std::function<std::uint32_t()>& revision,
                                               const char* fileName);
    // Windows file time (100 ns steps since 1601) of a time in seconds since 1970; 0 before 1601.
    static std::uint64_t FileTimeOf(std::int64_t unixSeconds, std::uint32_t nanoseconds);

private:
    static std::uint32_t LogThreadProc(void* argument);
    void LogThread();
    // One read of the firmware's debug text, appended to the log file.
    void AppendLogText();
    // The reply must answer the command and report it accepted.
    static void CheckReply(const DeviceCommand& command, const DeviceCommand& reply);
    void ReadSerialNumber(IDevice& device);
    std::string LogPath();
    // The reset protocol: the scanner manager is told, send makes the scanner restart, and the call
    // returns once the scanner has attached again. A failure of send withdraws the notice.
    void RestartScanner(const std::function<void()>& send);

    CUSBScanComm& m_comm;
    std::mutex m_logPathGuard;
    std::string m_logPath = "DebugTextLog.txt";
};
