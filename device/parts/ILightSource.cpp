#include "device/parts/ILightSource.h"

#include "device/parts/PartCommands.h"
#include "shared/system/TypeConvert.h"

namespace
{
constexpr const char* kFile = "ILightSource";
constexpr std::size_t kIntensityOffset = 8;
} // namespace

std::uint32_t ILightSource::GetRawIntensity(std::uint32_t)
{
    return m_rawIntensity;
}

bool ILightSource::IsLightOn()
{
    return m_lightOn;
}

std::uint32_t ILightSource::GetMaxRawIntensity()
{
    return m_maxRawIntensity;
}

std::uint32_t ILightSource::GetRawIntensityLimit()
{
    return m_maxRawIntensity;
}

void ILightSource::CheckIntensity(std::uint32_t intensity, const char* file, int line)
{
    if (intensity > GetMaxRawIntensity())
    {
        throw NewError<CError>(nullptr, file, line, "Invalid light source intensity requested(%d)",
                               static_cast<std::int32_t>(intensity));
    }
}

void ILightSource::SetRawIntensity(std::uint32_t intensity, std::int32_t source)
{
    Guarded(kFile, __LINE__, "Error in method SetRawIntensity()",
            [&]
            {
                CheckIntensity(intensity, kFile, __LINE__);
                if (intensity == m_rawIntensity)
                {
                    return;
                }
                const std::uint16_t value = ToUSHORT(intensity, true);
                DeviceCommand packet = DeviceCommand::Make(kCmdDiffuseLight);
                packet.SetU16(kIntensityOffset, value);
                IDeviceCommandMonitor& monitor = Monitor();
                SendPartCommand(
                    monitor, packet,
                    FormatText("ILightSource::> SetRawIntensity source#: %d, intensity: %d.", source, value),
                    kFile, __LINE__, "Error sending command to device");
                m_rawIntensity = intensity;
                m_lightOn = intensity != 0;
            });
}

void ILightSource::TurnOffLight()
{
    Guarded(kFile, __LINE__, "Error in method TurnOffLight()",
            [&]
            {
                if (m_lightOn)
                {
                    SetRawIntensity(0, 0);
                }
            });
}
