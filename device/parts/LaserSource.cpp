#include "device/parts/LaserSource.h"

#include "device/parts/PartCommands.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr const char* kFile = "LaserSource";
constexpr const char* kSending = "Error sending command to device";
constexpr std::size_t kControlOffset = 8;

// The on/off command with every laser left as it is.
DeviceCommand UnchangedLasers()
{
    DeviceCommand packet = DeviceCommand::Make(CLaserSource::kCmdLasers);
    for (std::size_t i = 0; i < CLaserSource::kLaserCount; ++i)
    {
        packet.SetU8(kControlOffset + i, CLaserSource::kLaserUnchanged);
    }
    return packet;
}

[[noreturn]] void NotValid()
{
    throw NewError<CError>(nullptr, kFile, __LINE__, "%s", "Function not valid for this rev!");
}
} // namespace

void CLaserSource::RefreshSettings()
{
    Guarded(kFile, __LINE__, "Error in method RefreshSettings()",
            [&]
            {
                IDeviceCommandMonitor& monitor = Monitor();
                const DeviceCommand packet = UnchangedLasers();
                const DeviceCommand reply = ExchangePartCommand(
                    monitor, packet, "CLaserSource::> RefreshSettings", kFile, __LINE__, kSending);
                for (std::size_t i = 0; i < kLaserCount; ++i)
                {
                    m_laserStates[i] = reply.U8(kControlOffset + i);
                }
                SetLightOn(AnyOn(m_laserStates));
            });
}

std::uint32_t CLaserSource::GetRawIntensity(std::uint32_t id)
{
    return id < kLaserCount ? m_laserStates[id] : 0;
}

void CLaserSource::SetRawIntensity(std::uint32_t intensity, std::int32_t id)
{
    Guarded(kFile, __LINE__, "Error in method SetRawIntensity()",
            [&]
            {
                CheckIntensity(intensity, kFile, __LINE__);
                if (id < 0 || id >= static_cast<std::int32_t>(kLaserCount))
                {
                    throw NewError<CError>(nullptr, kFile, __LINE__, "Invalid laser id (%d)", id);
                }
                const std::size_t index = static_cast<std::size_t>(id);
                if (intensity == m_laserStates[index])
                {
                    return;
                }
                IDeviceCommandMonitor& monitor = Monitor();
                DeviceCommand packet = UnchangedLasers();
                packet.SetU8(kControlOffset + index, intensity != 0 ? kLaserOn : kLaserOff);
                ExchangePartCommand(
                    monitor, packet,
                    FormatText("CLaserSource::> Setting laser id %d to intensity 0x%X", id, intensity), kFile,
                    __LINE__, kSending);
                m_laserStates[index] = intensity;
                SetLightOn(AnyOn(m_laserStates));
            });
}

void CLaserSource::SendCommand(std::uint8_t* block)
{
    Guarded(kFile, __LINE__, "Error in method SendCommand()",
            [&]
            {
                ThrowIfNull(block);
                IDeviceCommandMonitor& monitor = Monitor();
                DeviceCommand packet = DeviceCommand::Make(kCmdLaserBoard);
                std::memcpy(packet.Data() + DeviceCommand::kParamsOffset, block, kBlockSize);
                const DeviceCommand reply = ExchangePartCommand(
                    monitor, packet, "CLaserSource::> SendCommand", kFile, __LINE__, kSending);
                std::memcpy(block, reply.Data() + DeviceCommand::kParamsOffset, kBlockSize);
            });
}

double CLaserSource::GetReadingMilli()
{
    return 0.0;
}

double CLaserSource::GetReading()
{
    return 0.0;
}

double CLaserSource::GetAuxReading()
{
    return 0.0;
}

bool CLaserSource::SetRawIntensity(std::uint8_t, std::uint8_t, std::uint8_t)
{
    NotValid();
}

void CLaserSource::SetRawIntensityAll(std::uint8_t, std::uint32_t)
{
    throw NewError<CError>(nullptr, kFile, __LINE__, "%s",
                           "Function SetRawIntensityAll() is not valid for this scanner Rev!");
}

bool CLaserSource::SetCalibConst(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t)
{
    NotValid();
}

bool CLaserSource::AutoCalibrate(std::uint8_t)
{
    return false;
}

std::uint8_t CLaserSource::GetBankCount()
{
    NotValid();
}

std::uint8_t CLaserSource::GetLaserCount(std::uint8_t)
{
    NotValid();
}

std::uint8_t CLaserSource::GetLaserIntensity(std::uint8_t, std::uint8_t)
{
    NotValid();
}

std::uint8_t CLaserSource::GetLaserCurrent(std::uint8_t, std::uint8_t)
{
    NotValid();
}

float CLaserSource::GetLaserTempC(std::uint8_t, std::uint8_t)
{
    NotValid();
}

std::uint8_t CLaserSource::GetErrorCount()
{
    NotValid();
}

std::uint8_t CLaserSource::GetError(std::uint8_t&, std::uint8_t&, std::uint8_t&)
{
    NotValid();
}

bool CLaserSource::IsLaserBoardReady()
{
    return true;
}
