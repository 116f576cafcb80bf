// The simulated scanner's answers to the device services: the clock, the version reply, the
// serial-number block, the reset and the firmware download with the restart that follows them, the
// firmware's debug text and the area the transfer-rate test reads.

#include "device/USBDeviceServices.h"
#include "device/simulator/ScannerSimulator.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace
{
using Services = CUSBDeviceServices;

constexpr std::uint8_t kRateKind = 0;
constexpr std::uint8_t kRateTarget = 0;
constexpr std::uint8_t kFirmwareKind = 0;
constexpr std::uint8_t kLogKind = 0;
// How long a restart waits for the host to read the replies before it.
constexpr auto kRestartWait = std::chrono::seconds(5);
constexpr auto kRestartPoll = std::chrono::milliseconds(2);

// The serial-number block: the trailing digits of the serial number as the number, the serial
// number itself as the text.
std::vector<std::uint8_t> SerialBlock(const std::string& serial)
{
    std::vector<std::uint8_t> block(Services::kSerialTextOffset + serial.size() + 1, 0);
    std::size_t digits = serial.size();
    while (digits > 0 && serial[digits - 1] >= '0' && serial[digits - 1] <= '9')
    {
        --digits;
    }
    const std::uint32_t number =
        digits < serial.size() ? static_cast<std::uint32_t>(std::stoul(serial.substr(digits))) : 0;
    for (std::size_t i = 0; i < 4; ++i)
    {
        block[Services::kSerialNumberOffset + i] = static_cast<std::uint8_t>(number >> (8 * i));
    }
    std::memcpy(block.data() + Services::kSerialTextOffset, serial.data(), serial.size());
    return block;
}
} // namespace

void CScannerSimulator::RegisterDeviceServiceCommands()
{
    SetMemory(Services::kSerialKind, Services::kSerialTarget, SerialBlock(m_serialNumber));
    RegisterCommand(Services::kClockCommand, false,
                    [](CScannerSimulator& s, const DeviceCommand& command, DeviceCommand&)
                    {
                        std::lock_guard<std::mutex> guard(s.m_lock);
                        s.m_clockTick = command.U32(Services::kClockTickOffset);
                        s.m_clockTime =
                            static_cast<std::uint64_t>(command.U32(Services::kClockTimeOffset)) |
                            (static_cast<std::uint64_t>(command.U32(Services::kClockTimeOffset + 4)) << 32);
                    });
    RegisterCommand(Services::kVersionCommand, true,
                    [](CScannerSimulator& s, const DeviceCommand&, DeviceCommand& reply)
                    {
                        std::lock_guard<std::mutex> guard(s.m_lock);
                        const SVersions& v = s.m_versions;
                        reply.SetU32(Services::kVersionWord1Offset, v.words[0]);
                        reply.SetU32(Services::kVersionWord2Offset, v.words[1]);
                        reply.SetU32(Services::kVersionWord3Offset, v.words[2]);
                        reply.SetU32(Services::kVersionWord4Offset, v.words[3]);
                        reply.SetU32(Services::kInfoWordOffset, v.infoWord);
                        reply.SetU32(Services::kBootCodeVersionOffset, v.bootCodeVersion);
                        reply.SetU16(Services::kVersionFlagOffset, v.versionFlag);
                        reply.SetU16(Services::kRevisionOffset, v.reportsRevision ? s.m_hardwareRevision : 0);
                    });
    RegisterCommand(Services::kResetCommand, false,
                    [](CScannerSimulator& s, const DeviceCommand& command, DeviceCommand&)
                    {
                        // Only the guarded command resets the scanner.
                        if (command.U32(Services::kResetGuardOffset) == Services::kResetGuard)
                        {
                            s.ScheduleRestart(false);
                        }
                    });
    RegisterCommand(Services::kLogCommand, false,
                    [](CScannerSimulator& s, const DeviceCommand& command, DeviceCommand&)
                    {
                        std::lock_guard<std::mutex> guard(s.m_lock);
                        s.m_logging = command.U32(Services::kLogSwitchOffset) == Services::kLogOn;
                    });
    RegisterCommand(DeviceCommand::kBulkTransfer, true,
                    [](CScannerSimulator& s, const DeviceCommand& command, DeviceCommand& reply)
                    { s.DeviceServicesBulk(command, reply); });
}

void CScannerSimulator::DeviceServicesBulk(const DeviceCommand& command, DeviceCommand& reply)
{
    const std::uint8_t kind = command.U8(DeviceCommand::kBulkKindOffset);
    const std::uint8_t target = command.U8(DeviceCommand::kBulkTargetOffset);
    const std::uint32_t address = command.U32(DeviceCommand::kBulkAddressOffset);
    const bool read = command.U8(DeviceCommand::kBulkOperationOffset) == DeviceCommand::kBulkRead;
    DeviceCommand served = command;
    if (!read)
    {
        if (kind == kFirmwareKind && target == Services::kFirmwareTarget)
        {
            // A new image replaces the old one; the scanner restarts once it has arrived whole.
            SetMemory(kind, target, {});
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_firmwareLength = command.U32(DeviceCommand::kBulkLengthOffset);
            }
            HandleBulkTransfer(command, reply);
            ScheduleRestart(true);
            return;
        }
        HandleBulkTransfer(command, reply);
        return;
    }
    const bool rateTest = kind == kRateKind && target == kRateTarget && address == Services::kRateTestAddress;
    const bool log = kind == kLogKind && target == Services::kLogTarget;
    if (rateTest)
    {
        if (GetMemory(kind, target).size() != Services::kRateTestLength)
        {
            std::vector<std::uint8_t> area(Services::kRateTestLength);
            for (std::size_t i = 0; i < area.size(); ++i)
            {
                area[i] = static_cast<std::uint8_t>(i * 7);
            }
            SetMemory(kind, target, std::move(area));
        }
        served.SetU32(DeviceCommand::kBulkAddressOffset, 0);
    }
    if (log)
    {
        std::string line;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_logging)
            {
                line = "Firmware log line " + std::to_string(++m_logLines) + " at " +
                       std::to_string(command.U32(Services::kLogTickOffset)) + " ms\r\n";
            }
        }
        std::vector<std::uint8_t> text = GetMemory(kind, target);
        text.insert(text.end(), line.begin(), line.end());
        SetMemory(kind, target, std::move(text));
    }
    // A read of length 0 asks for all the area holds.
    if (served.U32(DeviceCommand::kBulkLengthOffset) == 0)
    {
        const std::size_t size = GetMemory(kind, target).size();
        const std::uint32_t from = served.U32(DeviceCommand::kBulkAddressOffset);
        served.SetU32(DeviceCommand::kBulkLengthOffset,
                      size > from ? static_cast<std::uint32_t>(size - from) : 0);
    }
    HandleBulkTransfer(served, reply);
    reply.SetU32(DeviceCommand::kBulkAddressOffset, address);
    if (log)
    {
        // The firmware hands each line out once.
        SetMemory(kind, target, {});
    }
}

void CScannerSimulator::ScheduleRestart(bool afterFirmware)
{
    // Only the device thread starts restarts, one after the other.
    if (m_restartThread.joinable())
    {
        m_restartThread.join();
    }
    m_restartThread = std::thread(&CScannerSimulator::RestartThread, this, afterFirmware);
}

void CScannerSimulator::RestartThread(bool afterFirmware)
{
    const auto deadline = std::chrono::steady_clock::now() + kRestartWait;
    for (;;)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_stopping || m_unplugged)
            {
                return;
            }
            if (!m_awaitingBulkData && m_inPackets.empty())
            {
                break;
            }
        }
        if (std::chrono::steady_clock::now() > deadline)
        {
            return;
        }
        std::this_thread::sleep_for(kRestartPoll);
    }
    if (afterFirmware)
    {
        std::vector<std::uint8_t> image = GetMemory(kFirmwareKind, Services::kFirmwareTarget);
        std::lock_guard<std::mutex> guard(m_lock);
        // An image that failed its checksum was not stored: the old firmware keeps running.
        if (image.size() != m_firmwareLength)
        {
            return;
        }
        m_firmware = std::move(image);
    }
    std::lock_guard<std::recursive_mutex> guard(m_restartGuard);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_restarts;
    }
    if (m_restartHandler)
    {
        m_restartHandler();
    }
    else
    {
        Revive();
    }
}

void CScannerSimulator::Revive()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_unplugged = false;
        m_logging = false;
        m_bulkData.clear();
        m_followUp.clear();
    }
    static_cast<void>(Reset());
    m_changed.notify_all();
}

void CScannerSimulator::SetVersions(const SVersions& versions)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_versions = versions;
}

void CScannerSimulator::SetRestartHandler(std::function<void()> handler)
{
    std::lock_guard<std::recursive_mutex> guard(m_restartGuard);
    m_restartHandler = std::move(handler);
}

std::uint32_t CScannerSimulator::GetRestartCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_restarts;
}

std::uint32_t CScannerSimulator::GetClockTick() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_clockTick;
}

std::uint64_t CScannerSimulator::GetClockTime() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_clockTime;
}

bool CScannerSimulator::IsLogging() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_logging;
}

std::vector<std::uint8_t> CScannerSimulator::GetFirmware() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_firmware;
}

void CScannerSimulator::ClearCommandLog()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_commandLog.clear();
}
