#include "device/USBDeviceServices.h"

#include "device/IDevice.h"
#include "device/ScannerManager.h"
#include "device/USBInterface.h"
#include "device/USBScanComm.h"
#include "framework/ui_framework/StopWatch.h"
#include "shared/platform/IPathManager.h"
#include "shared/platform/IPlatformThread.h"
#include "shared/platform/PlatformFactory.h"
#include "shared/system/LocalLock.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/ValidatePointer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr const char* kFile = "USBDeviceServices";
constexpr std::uint32_t kDataTimeoutMs = 20000;
constexpr std::int32_t kStopReadThreadMs = 10000;
// Seconds from 1 January 1601 to 1 January 1970.
constexpr std::int64_t kFileTimeEpochSeconds = 11644473600LL;

constexpr const char* kLoadHandleText =
    "ScanComm is attempting to load firmware but the device handle is NULL.";
constexpr const char* kLoadInterfaceText =
    "ScanComm is attempting to load firmware but the USB interface is NULL";

[[noreturn]] void Wrap(int line, const char* context)
{
    throw WrapCurrentError<CUSBDeviceServicesError>(kFile, line, context, EComText::Append,
                                                    EUnknownText::Short);
}

template <class... Args> [[noreturn]] void Fail(int line, const char* format, Args... args)
{
    throw NewError<CUSBDeviceServicesError>(nullptr, kFile, line, format, args...);
}

DeviceCommand BulkCommand(std::uint8_t kind, std::uint8_t operation, std::uint8_t target,
                          std::uint8_t viaPipe, std::uint32_t address, std::uint32_t length)
{
    DeviceCommand command = DeviceCommand::Make(DeviceCommand::kBulkTransfer);
    command.SetU8(DeviceCommand::kBulkKindOffset, kind);
    command.SetU8(DeviceCommand::kBulkOperationOffset, operation);
    command.SetU8(DeviceCommand::kBulkTargetOffset, target);
    command.SetU8(DeviceCommand::kBulkViaPipeOffset, viaPipe);
    command.SetU32(DeviceCommand::kBulkAddressOffset, address);
    command.SetU32(DeviceCommand::kBulkLengthOffset, length);
    return command;
}

// Closes a stdio file however the scope ends.
struct SFileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, SFileCloser>;
} // namespace

CUSBDeviceServices::CUSBDeviceServices(CUSBScanComm& comm) : m_comm(comm)
{
}

const char* CUSBDeviceServices::FirmwarePrefix(std::uint32_t revision)
{
    if (revision < 512)
    {
        return "VX_MBB_";
    }
    return revision < 768 ? "VX_MBE_" : "VX_MBG_";
}

std::uint64_t CUSBDeviceServices::FileTimeOf(std::int64_t unixSeconds, std::uint32_t nanoseconds)
{
    if (unixSeconds < -kFileTimeEpochSeconds)
    {
        return 0;
    }
    return static_cast<std::uint64_t>(unixSeconds + kFileTimeEpochSeconds) * 10000000ULL + nanoseconds / 100;
}

void CUSBDeviceServices::CheckReply(const DeviceCommand& command, const DeviceCommand& reply)
{
    if (reply.Type() != command.Type() || reply.U8(DeviceCommand::kInfoOffset) != 0)
    {
        Fail(__LINE__, "The scanner refused command %u (reply %u, code %u).", unsigned{command.Type()},
             unsigned{reply.Type()}, unsigned{reply.U8(DeviceCommand::kInfoOffset)});
    }
}

std::uint16_t CUSBDeviceServices::GetHWRev(const CRefPtr<IDevice>& device)
{
    try
    {
        m_comm.CheckedHandle(kLoadHandleText, kLoadInterfaceText);

        DeviceCommand clock = DeviceCommand::Make(kClockCommand);
        clock.SetU32(kClockTickOffset, m_comm.MsSinceStart());
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now);
        const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now - seconds);
        clock.SetU64(kClockTimeOffset,
                     FileTimeOf(seconds.count(), static_cast<std::uint32_t>(nanoseconds.count())));
        m_comm.Command(clock);

        if (device)
        {
            const char* serial = device->GetSerialNumber().GetText();
            if (!serial || !*serial || *serial == '-')
            {
                ReadSerialNumber(*device);
            }
        }

        const DeviceCommand versionCommand = DeviceCommand::Make(kVersionCommand);
        DeviceCommand versions;
        m_comm.CommandResponse(versionCommand, versions);
        CheckReply(versionCommand, versions);
        std::uint16_t revision = versions.U16(kRevisionOffset);
        if (versions.U32(kBootCodeVersionOffset) < kMinimumBootCodeVersion || revision == 0)
        {
            const DeviceCommand revisionCommand = DeviceCommand::Make(DeviceCommand::kHardwareRevision);
            DeviceCommand revisionReply;
            m_comm.CommandResponse(revisionCommand, revisionReply);
            CheckReply(revisionCommand, revisionReply);
            revision = revisionReply.U16(kRevisionReplyOffset);
            // Old boot code: the versions are those of the oldest boot code that reports them.
            versions = DeviceCommand::Make(kVersionCommand);
            versions.SetU32(kVersionWord1Offset, kMinimumBootCodeVersion);
            versions.SetU32(kBootCodeVersionOffset, kMinimumBootCodeVersion);
            versions.SetU16(kVersionFlagOffset, 1);
            versions.SetU16(kRevisionOffset, revision);
        }

        if (revision >= 256)
        {
            m_comm.m_colorLayout = 3;
        }
        if (revision >= 768)
        {
            m_comm.m_colorLayout = 0;
        }

        if (device)
        {
            m_comm.SetDevice(device);
            device->SetHardwareRevision(revision);
            device->SetVersionFlag(versions.U16(kVersionFlagOffset) != 0 ? 1 : 0);
            device->SetBootCodeVersion(static_cast<std::int32_t>(versions.U32(kBootCodeVersionOffset)));
            device->SetVersionWord1(static_cast<std::int32_t>(versions.U32(kVersionWord1Offset)));
            device->SetVersionWord2(static_cast<std::int32_t>(versions.U32(kVersionWord2Offset)));
            device->SetVersionWord3(static_cast<std::int32_t>(versions.U32(kVersionWord3Offset)));
            device->SetVersionWord4(static_cast<std::int32_t>(versions.U32(kVersionWord4Offset)));
            device->SetInfoWord(static_cast<std::int32_t>(versions.U32(kInfoWordOffset)));
        }
        return revision;
    }
    catch (...)
    {
        Wrap(__LINE__, "Executing CUSBScanComm::GetHWRev");
    }
}

void CUSBDeviceServices::ReadSerialNumber(IDevice& device)
{
    const DeviceCommand request = BulkCommand(kSerialKind, DeviceCommand::kBulkRead, kSerialTarget, 1, 0, 0);
    DeviceCommand reply;
    const std::unique_ptr<std::uint8_t[]> block = m_comm.RetrieveData(&request, &reply);
    const std::uint32_t length = block ? reply.U32(DeviceCommand::kBulkLengthOffset) : 0;
    // A block too short for its text leaves the serial number as it was.
    if (length <= kSerialTextOffset)
    {
        return;
    }
    const char first = static_cast<char>(block[kSerialTextOffset]);
    if (first >= '0' && first <= 'z')
    {
        const char* text = reinterpret_cast<const char*>(block.get()) + kSerialTextOffset;
        const std::size_t room = length - kSerialTextOffset;
        const std::string serial(text, strnlen(text, room));
        device.SetSerialNumber(serial.c_str());
        return;
    }
    const std::int32_t number =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(block[kSerialNumberOffset]) |
                                  (static_cast<std::uint32_t>(block[kSerialNumberOffset + 1]) << 8) |
                                  (static_cast<std::uint32_t>(block[kSerialNumberOffset + 2]) << 16) |
                                  (static_cast<std::uint32_t>(block[kSerialNumberOffset + 3]) << 24));
    device.SetSerialNumber(std::to_string(number).c_str());
}

std::string CUSBDeviceServices::FirmwarePathFromSetting(const char* setting,
                                                        const std::function<std::uint32_t()>& revision,
                                                        const char* fileName)
{
    if (!setting || !*setting)
    {
        Fail(__LINE__, "%s", "The FwPath string is missing from the registry.");
    }
    std::string path = setting;
    std::replace(path.begin(), path.end(), '\\', '/');
    std::string upper = path;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The setting may already name a firmware file.
    if (upper.find("VX_MB") != std::string::npos)
    {
        return path;
    }
    if (path.back() != '/')
    {
        path += '/';
    }
    path += FirmwarePrefix(revision());
    path += fileName ? fileName : "";
    return path;
}

std::string CUSBDeviceServices::FirmwarePathName(const char* fileName)
{
    try
    {
        CRefPtr<IPathManager> paths = SystemGetPathManager();
        const char* folder = paths ? paths->GetPath(kFirmwarePathId, false) : nullptr;
        return FirmwarePathFromSetting(
            folder,
            [&]
            {
                CRefPtr<IDevice> device = m_comm.GetDevice();
                VALIDATE_POINTER_VX_v2(device.Get(), 1);
                return std::uint32_t{device->GetHardwareRevision()};
            },
            fileName);
    }
    catch (...)
    {
        Wrap(__LINE__, "Error executing CUSBScanComm::FirmwarePathName().");
    }
}

void CUSBDeviceServices::LoadFirmware(const char* path)
{
    try
    {
        m_comm.CheckedHandle(kLoadHandleText, kLoadInterfaceText);
        CheckPointerWithMessage(path, "A NULL path was passed to CUSBScanComm::LoadFirmware()", kFile,
                                __LINE__);
        m_comm.StopReadThread(kStopReadThreadMs, true);

        FilePtr file(std::fopen(path, "rb"));
        if (!file)
        {
            Fail(__LINE__, "Error opening file '%s'.", path);
        }
        if (std::fseek(file.get(), 0, SEEK_END) != 0)
        {
            Fail(__LINE__, "Error reading file '%s'.", path);
        }
        const long size = std::ftell(file.get());
        if (size < 0)
        {
            Fail(__LINE__, "Error reading file '%s'.", path);
        }
        if (static_cast<unsigned long long>(size) > std::numeric_limits<std::uint32_t>::max())
        {
            Fail(__LINE__, "Range error converting (%8.2f) to UINT.", static_cast<double>(size));
        }
        const auto length = static_cast<std::uint32_t>(size);
        // The size is checked before anything is allocated or sent.
        if (length > kMaxFirmwareBytes)
        {
            Fail(__LINE__, "%s", "Firmware file size unexpectedly large (more than 512KB).");
        }
        std::vector<std::uint8_t> image(length);
        std::rewind(file.get());
        if (std::fread(image.data(), 1, length, file.get()) != length)
        {
            Fail(__LINE__, "Error reading file '%s'.", path);
        }
        file.reset();

        RestartScanner(
            [&]
            {
                DeviceCommand command =
                    BulkCommand(0, DeviceCommand::kBulkWrite, kFirmwareTarget, 1, 0, length);
                DeviceCommand reply;
                m_comm.SendData(&command, &reply, image.data());
                CheckReply(command, reply);
            });
    }
    catch (...)
    {
        Wrap(__LINE__, "Executing CUSBScanComm::LoadFirmware");
    }
}

void CUSBDeviceServices::RestartScanner(const std::function<void()>& send)
{
    CRefPtr<CScannerManager> manager = CScannerManager::Instance();
    m_comm.AddRef();
    CRefPtr<IScanComm> self(&m_comm);
    manager->ResetNotify(self.Get());
    try
    {
        send();
    }
    catch (...)
    {
        // A scanner that did not take what restarts it does not restart.
        manager->CancelReset(self.Get());
        throw;
    }
    manager->WaitForReattach(self.Get(), 0xFFFFFFFFu);
}

void CUSBDeviceServices::Reset()
{
    try
    {
        CLocalLock lock(m_comm.m_commandLock.get());
        const UsbHandle handle =
            m_comm.CheckedHandle("ScanComm is attempting a reset but the device handle is NULL.",
                                 "ScanComm is attempting a reset but the USB interface is NULL");
        if (m_comm.IsReadThreadRunning())
        {
            Fail(__LINE__, "%s", "Cannot Reset when Read Thread is running");
        }
        DeviceCommand command = DeviceCommand::Make(kResetCommand);
        command.SetU32(kResetGuardOffset, kResetGuard);
        RestartScanner(
            [&]
            {
                m_comm.m_usbInterface->Reset(handle);
                m_comm.Command(command);
            });
    }
    catch (...)
    {
        Wrap(__LINE__, "Attempting to reset device handle.");
    }
}

std::string CUSBDeviceServices::GetConfigInfoString()
{
    try
    {
        const UsbHandle handle = m_comm.CheckedHandle(
            "ScanComm is attempting to read the configuration but the device handle is NULL.",
            "ScanComm is attempting to read the configuration but the USB interface is NULL");
        const SUsbDeviceInfo info = m_comm.m_usbInterface->GetDeviceInfo(handle);
        std::string text = "DEVICE INFORMATION\r\n_________________________\r\n";
        text += FormatText("Device Class:\t%d\r\n", info.deviceClass);
        text += FormatText("Device Subclass:\t%d\r\n", info.deviceSubClass);
        text += FormatText("Device Protocol:\t%d\r\n", info.deviceProtocol);
        text += FormatText("Max packet size:\t%d\r\n", info.maxPacketSize0);
        text += FormatText("Vendor ID:\t\t0x%04X\r\n", info.vendorId);
        text += FormatText("Product ID:\t0x%04X\r\n", info.productId);
        text += "\r\n\r\n";
        // The backend describes the active configuration, interface and alternate setting.
        for (std::uint32_t i = 1; i <= info.configurationCount; ++i)
        {
            const bool activeConfiguration = i == info.activeConfiguration;
            text += FormatText("Device Configuration #%u", i);
            text += activeConfiguration ? "  :  (ACTIVE)" : "";
            text += "\r\n____________________________________\r\n";
            if (!activeConfiguration || info.interfaceCount == 0)
            {
                text += "No interfaces defined for this configuration!\r\t";
                continue;
            }
            for (std::uint32_t j = 0; j < info.interfaceCount; ++j)
            {
                const bool activeInterface = j == info.interfaceNumber;
                text += FormatText("   Interface #%u", j);
                text += activeInterface ? "  :  (ACTIVE)" : "";
                text += "\r\n   ____________________________________\r\n";
                if (!activeInterface)
                {
                    text += "   No alternate settings defined for this interface!\r\t";
                    continue;
                }
                text += FormatText("      Alternate Setting #%d", info.alternateSetting);
                text += "  :  (ACTIVE)\r\n      ____________________________________\r\n";
                for (const SUsbEndpointInfo& endpoint : info.endpoints)
                {
                    text += FormatText("      ENDPOINT 0x%02X\tType:%d\tPacket size: %d\tinterval:%d\r\n",
                                       endpoint.address, endpoint.attributes, endpoint.maxPacketSize,
                                       endpoint.interval);
                }
                if (info.endpoints.empty())
                {
                    text += "      No endpoints defined for this setting!\r\n";
                }
                text += "      ____________________________________\r\n";
            }
        }
        return text;
    }
    catch (...)
    {
        Wrap(__LINE__, "Executing CUSBScanComm::GetConfigInfoString()");
    }
}

float CUSBDeviceServices::TestDataRate()
{
    try
    {
        CLocalLock lock(m_comm.m_commandLock.get());
        const UsbHandle handle =
            m_comm.CheckedHandle("ScanComm is attempting to retrieve data but the device handle is NULL.",
                                 "ScanComm is attempting to retrieve data but the USB interface is NULL");
        const DeviceCommand request =
            BulkCommand(0, DeviceCommand::kBulkRead, 0, 0, kRateTestAddress, kRateTestLength);
        double sum = 0.0;
        for (int pass = 0; pass < 2; ++pass)
        {
            DeviceCommand reply;
            m_comm.CommandResponse(request, reply);
            CheckReply(request, reply);
            const std::uint32_t length = reply.U32(DeviceCommand::kBulkLengthOffset);
            if (length == 0)
            {
                Fail(__LINE__, "%s", "No data transfered in CUSBScanComm::TestDataRate().");
            }
            // The device never sends more than was asked for.
            if (length > kRateTestLength)
            {
                Fail(__LINE__, "The device announced %u bytes for a transfer of %u.", length,
                     kRateTestLength);
            }
            std::vector<std::uint8_t> buffer(length);
            std::uint32_t transferred = 0;
            CStopWatch watch;
            watch.Start();
            m_comm.m_usbInterface->BulkRead(handle, CUSBScanComm::kCommandPipe, buffer.data(), length,
                                            transferred, kDataTimeoutMs);
            const double seconds = watch.GetElapsedSeconds();
            if (transferred < length)
            {
                Fail(__LINE__, "Error recieving a bulk transfer from the device(%u of %u bytes recieved).",
                     transferred, length);
            }
            sum += seconds < 1e-7 ? 0.0 : 2.0 / seconds;
        }
        return static_cast<float>(sum / 2.0);
    }
    catch (...)
    {
        Wrap(__LINE__, "Executing CUSBScanComm::RetrieveData()");
    }
}

std::string CUSBDeviceServices::LogPath()
{
    std::lock_guard<std::mutex> guard(m_logPathGuard);
    return m_logPath;
}

void CUSBDeviceServices::StartLogging(const char* path)
{
    try
    {
        m_comm.CheckedHandle("ScanComm is attempting to start logging but the device handle is NULL.",
                             "ScanComm is attempting to start logging but the USB interface is NULL");
        std::lock_guard<std::recursive_mutex> guard(m_comm.m_memberGuard);
        m_comm.m_logStop->Reset();
        if (m_comm.m_logThread)
        {
            return;
        }
        if (path)
        {
            std::lock_guard<std::mutex> pathGuard(m_logPathGuard);
            m_logPath = path;
        }
        CRefPtr<IPlatformThread> thread = CPlatformFactory::GetCurrentOrSingleton()->CreateThread();
        VALIDATE_POINTER_VX_v2(thread.Get(), 1);
        thread->SetName("FirmwareLog");
        // The thread holds a reference to the comm while it runs.
        m_comm.AddRef();
        try
        {
            thread->Start(&CUSBDeviceServices::LogThreadProc, &m_comm);
        }
        catch (...)
        {
            m_comm.Release();
            throw;
        }
        static_cast<void>(thread->SetPriority(-2));
        m_comm.m_logThread = thread;
    }
    catch (...)
    {
        Wrap(__LINE__, "Starting the scanner text logging.");
    }
}

void CUSBDeviceServices::StopLogging()
{
    try
    {
        m_comm.m_logStop->Set();
        if (!m_comm.EndThread(m_comm.m_logThread, kLogStopWaitMs, CUSBScanComm::kCommandPipe))
        {
            Fail(__LINE__, "The log thread did not stop within %d ms.", kLogStopWaitMs);
        }
    }
    catch (...)
    {
        Wrap(__LINE__, "Stopping the scanner text logging.");
    }
}

std::uint32_t CUSBDeviceServices::LogThreadProc(void* argument)
{
    CRefPtr<CUSBScanComm> comm(static_cast<CUSBScanComm*>(argument));
    comm->m_services->LogThread();
    return 0;
}

void CUSBDeviceServices::LogThread()
{
    try
    {
        DeviceCommand start = DeviceCommand::Make(kLogCommand);
        start.SetU32(kLogSwitchOffset, kLogOn);
        m_comm.Command(start);
        for (;;)
        {
            try
            {
                AppendLogText();
            }
            catch (...)
            {
                // A pass that fails is dropped; the next one tries again.
                DiscardCurrentError();
            }
            if (m_comm.m_logStop->Wait(kLogPollMs) || PlatformThreadStopRequested())
            {
                return;
            }
        }
    }
    catch (...)
    {
        CError::HandleAndDelete(WrapCurrentError<CUSBDeviceServicesError>(
                                    kFile, __LINE__, "Error occurred in the ScanComm LogThread",
                                    EComText::Append, EUnknownText::Short),
                                eSeveritySilent, "Internal.Log");
    }
}

void CUSBDeviceServices::AppendLogText()
{
    DeviceCommand request = BulkCommand(0, DeviceCommand::kBulkRead, kLogTarget, 0, 0, 0);
    request.SetU32(kLogTickOffset, m_comm.MsSinceStart());
    DeviceCommand reply;
    const std::unique_ptr<std::uint8_t[]> text = m_comm.RetrieveData(&request, &reply);
    if (!text)
    {
        return;
    }
    // The text ends at its first zero byte, and never later than the bytes that came.
    const std::uint32_t length = reply.U32(DeviceCommand::kBulkLengthOffset);
    const std::size_t count = strnlen(reinterpret_cast<const char*>(text.get()), length);
    const std::string path = LogPath();
    FilePtr file(std::fopen(path.c_str(), "a+b"));
    if (!file)
    {
        Fail(__LINE__, "Error opening file '%s'.", path.c_str());
    }
    if (std::fwrite(text.get(), 1, count, file.get()) != count)
    {
        Fail(__LINE__, "Error writing file '%s'.", path.c_str());
    }
}

std::uint16_t CUSBScanComm::GetHWRev(const CRefPtr<IDevice>& device)
{
    return m_services->GetHWRev(device);
}

std::string CUSBScanComm::FirmwarePathName(const char* fileName)
{
    return m_services->FirmwarePathName(fileName);
}

void CUSBScanComm::LoadFirmware(const char* path)
{
    m_services->LoadFirmware(path);
}

void CUSBScanComm::Reset()
{
    m_services->Reset();
}

std::string CUSBScanComm::GetConfigInfoString()
{
    return m_services->GetConfigInfoString();
}

float CUSBScanComm::TestDataRate()
{
    return m_services->TestDataRate();
}

void CUSBScanComm::StartLogging(const char* path)
{
    m_services->StartLogging(path);
}

void CUSBScanComm::StopLogging()
{
    m_services->StopLogging();
}
