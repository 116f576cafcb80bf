#include "device/parts/Omni3620ADC.h"

#include "device/parts/Omnivision3620.h"
#include "device/parts/PartCommands.h"
#include "shared/system/TypeConvert.h"

#include <bit>
#include <cmath>

namespace
{
constexpr const char* kFile = "Omni3620ADC";
constexpr double kRelativeWriteScale = 63.5;
constexpr double kRelativeReadBelowOne = 64.0;
constexpr double kOffsetScale = 127.0;
constexpr std::uint8_t kAtLeastOne = 0x80;
constexpr std::uint8_t kNegative = 0x80;
constexpr std::uint8_t kMagnitude = 0x7F;

std::uint8_t Trunc(double value)
{
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(std::trunc(value)));
}
} // namespace

float COmni3620ADC::MasterGainFromCode(std::uint8_t code)
{
    const int doublings = std::popcount(static_cast<unsigned>(code >> 4));
    return static_cast<float>((1.0 + (code & 0x0F) / 15.0) * static_cast<double>(1u << doublings));
}

std::uint8_t COmni3620ADC::MasterGainCode(float gain)
{
    const double g = gain;
    if (g >= 16.0)
    {
        return static_cast<std::uint8_t>(0xF0 | Trunc((g * 0.0625 - 1.0) * 15.0));
    }
    if (g >= 8.0)
    {
        return static_cast<std::uint8_t>(0x70 | Trunc((g * 0.125 - 1.0) * 15.0));
    }
    if (g >= 4.0)
    {
        return static_cast<std::uint8_t>(0x30 | Trunc((g * 0.25 - 1.0) * 15.0));
    }
    if (g >= 2.0)
    {
        return static_cast<std::uint8_t>(0x10 | Trunc((g * 0.5 - 1.0) * 15.0));
    }
    return ToBYTE((g - 1.0) * 15.0, true);
}

float COmni3620ADC::RelativeGainFromCode(std::uint8_t code)
{
    if ((code & kAtLeastOne) != 0)
    {
        return static_cast<float>(1.0 + (code & kMagnitude) / kRelativeWriteScale);
    }
    return static_cast<float>(1.0 / (1.0 + (~code & kMagnitude) / kRelativeReadBelowOne));
}

std::uint8_t COmni3620ADC::RelativeGainCode(float gain)
{
    const double g = gain;
    if (g >= 1.0)
    {
        return static_cast<std::uint8_t>(kAtLeastOne | Trunc((g - 1.0) * kRelativeWriteScale));
    }
    return static_cast<std::uint8_t>(~Trunc((1.0 / g - 1.0) * kRelativeWriteScale) & kMagnitude);
}

float COmni3620ADC::OffsetFromCode(std::uint8_t code)
{
    const double magnitude = (code & kMagnitude) / kOffsetScale;
    return static_cast<float>((code & kNegative) != 0 ? -magnitude : magnitude);
}

std::uint8_t COmni3620ADC::OffsetCode(float offset)
{
    const std::uint8_t magnitude = Trunc(std::fabs(static_cast<double>(offset)) * kOffsetScale);
    return static_cast<std::uint8_t>(offset < 0.0f ? (magnitude | kNegative) : magnitude);
}

void COmni3620ADC::RefreshSettings()
{
    Guarded(
        kFile, __LINE__, "Error in method RefreshSettings()",
        [&]
        {
            IDeviceCommandMonitor& monitor = Monitor();
            const std::uint32_t index = static_cast<std::uint32_t>(m_sensorIndex);
            const DeviceCommand gains = ExchangePartCommand(
                monitor,
                COmnivision3620::RegisterPacket(COmnivision3620::CMD_AREACAMREGGET, index,
                                                {{kGreenRegister, 0}, {kBlueRegister, 0}, {kRedRegister, 0}}),
                "CXRD9818ADC ::> RefreshSettings.", kFile, __LINE__,
                "CError::RefreshSettings() attempted to send an CMD_AREACAMREGGET command to the scanner");
            const DeviceCommand offsets =
                ExchangePartCommand(monitor,
                                    COmnivision3620::RegisterPacket(COmnivision3620::CMD_AREACAMREGGET, index,
                                                                    {{kOffsetRegisters[0], 0},
                                                                     {kOffsetRegisters[1], 0},
                                                                     {kOffsetRegisters[2], 0},
                                                                     {kOffsetRegisters[3], 0}}),
                                    "CXRD9818ADC ::> RefreshSettings.", kFile, __LINE__,
                                    "CError::RefreshSettings() attempted to get offsets from the scanner");
            // The values sit in the pairs' value bytes 8, 10, 12 and 14, in the order asked.
            m_green = MasterGainFromCode(gains.U8(8));
            m_blue = RelativeGainFromCode(gains.U8(10));
            m_red = RelativeGainFromCode(gains.U8(12));
            for (std::size_t i = 0; i < m_offsets.size(); ++i)
            {
                m_offsets[i] = OffsetFromCode(offsets.U8(8 + 2 * i));
            }
        });
}

void COmni3620ADC::SendSettings()
{
    Guarded(kFile, __LINE__, "Error in method SendSettings()",
            [&]
            {
                IDeviceCommandMonitor& monitor = Monitor();
                const std::uint32_t index = static_cast<std::uint32_t>(m_sensorIndex);
                Guarded(
                    kFile, __LINE__,
                    "CError::SendSettings() attempted to send an CMD_AREACAMREGGET command to the scanner",
                    [&]
                    {
                        monitor.SendCommand(
                            COmnivision3620::RegisterPacket(COmnivision3620::CMD_AREACAMREGSET, index,
                                                            {{kGreenRegister, MasterGainCode(m_green)},
                                                             {kBlueRegister, RelativeGainCode(m_blue)},
                                                             {kRedRegister, RelativeGainCode(m_red)}}),
                            "CXRD9818ADC ::> SendSettings.");
                    });
                Guarded(kFile, __LINE__, "CError::SendSettings() attempted to set offsets",
                        [&]
                        {
                            monitor.SendCommand(COmnivision3620::RegisterPacket(
                                                    COmnivision3620::CMD_AREACAMREGSET, index,
                                                    {{kOffsetRegisters[0], OffsetCode(m_offsets[0])},
                                                     {kOffsetRegisters[1], OffsetCode(m_offsets[1])},
                                                     {kOffsetRegisters[2], OffsetCode(m_offsets[2])},
                                                     {kOffsetRegisters[3], OffsetCode(m_offsets[3])}}),
                                                "CXRD9818ADC ::> SendSettings.");
                        });
            });
}
