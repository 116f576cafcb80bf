#include "device/parts/Omnivision3620.h"

#include "device/parts/PartCommands.h"
#include "shared/system/TypeConvert.h"

#include <cmath>

namespace
{
constexpr const char* kFile = "Omnivision3620";
constexpr const char* kSettingsText = "CImager::> Updating imager settings.";
constexpr const char* kExposureText = "CImager::> Updating exposure settings.";
constexpr const char* kRegisterText = "COmnivision3620::> Updating Omnivision register settings.";
constexpr const char* kSendingSettings = "Sending settings to the scanner";
constexpr const char* kSendingExposure = "Error Sending exposure settings to the scanner";
constexpr std::size_t kPairCount = 6;
constexpr std::size_t kSensorIndexOffset = 20;
constexpr std::uint8_t kExposureLow = 0x10;
constexpr std::uint8_t kExposureHigh = 0x45;
constexpr std::uint8_t kExposureFine = 0x04;
constexpr std::uint8_t kExposureControl = 0x0F;
constexpr std::uint8_t kExposureControlValue = 0x43;
constexpr std::uint8_t kWindowRegisters[kPairCount] = {0x17, 0x18, 0x19, 0x1A, 0x32, 0x03};
// By imaging mode 1 to 4; any other mode writes zeros.
constexpr std::uint8_t kWindowValues[4][kPairCount] = {
    {0x10, 0x99, 0x00, 0xD0, 0x3C, 0x4D},
    {0x1F, 0x5F, 0x00, 0x68, 0x29, 0x4D},
    {0x1F, 0x5F, 0x00, 0x40, 0x29, 0x46},
    {0x1F, 0x5F, 0x00, 0x18, 0x29, 0x46},
};
} // namespace

COmnivision3620::COmnivision3620()
{
    m_maxY = 2048;
    m_maxX = 1536;
    m_x2 = 1530;
    m_y2 = 2048;
    m_pixelSize = 3.18;
    m_channelSeparation = 3.18;
    m_maxExposure = 2047;
    m_exposureTime = 1016;
    m_exposurePeriod = 33000;
    m_runMode = 0x81;
    m_sensorId = 3;
    m_firstTriple = {1, 1, 1};
}

void COmnivision3620::GetDefaultROI(std::int32_t& x1, std::int32_t& y1, std::int32_t& x2, std::int32_t& y2)
{
    x1 = 0;
    y1 = 0;
    x2 = 1530;
    y2 = 2048;
}

DeviceCommand
COmnivision3620::RegisterPacket(std::uint8_t code, std::uint32_t sensorIndex,
                                std::initializer_list<std::pair<std::uint8_t, std::uint32_t>> pairs)
{
    DeviceCommand packet = DeviceCommand::Make(code);
    for (std::size_t i = 0; i < kPairCount; ++i)
    {
        packet.SetU8(DeviceCommand::kParamsOffset + 2 * i + 1, kUnusedRegister);
    }
    std::size_t i = 0;
    for (const auto& [address, value] : pairs)
    {
        packet.SetU8(DeviceCommand::kParamsOffset + 2 * i, ToBYTE(static_cast<double>(value), true));
        packet.SetU8(DeviceCommand::kParamsOffset + 2 * i + 1, address);
        if (++i == kPairCount)
        {
            break;
        }
    }
    packet.SetU8(kSensorIndexOffset, static_cast<std::uint8_t>(sensorIndex));
    return packet;
}

void COmnivision3620::SendSettings()
{
    Guarded(kFile, __LINE__, "Error in method SendSettings()",
            [&]
            {
                CImageSensor::SendSettings();
                IDeviceCommandMonitor& monitor = Monitor();
                auto lines = static_cast<std::int32_t>(std::trunc(m_exposureTime * kLinesPerTime));
                if (m_imagingMode == 1)
                {
                    lines = static_cast<std::int32_t>(std::trunc(lines / kLinesPerTime));
                }
                lines = std::min(lines, static_cast<std::int32_t>(m_maxExposure));
                const bool known = m_imagingMode >= 1 && m_imagingMode <= 4;
                const auto window = [&](std::size_t i) -> std::uint32_t
                { return known ? kWindowValues[m_imagingMode - 1][i] : 0; };
                const DeviceCommand windowPacket = RegisterPacket(CMD_AREACAMREGSET, m_sensorIndex,
                                                                  {{kWindowRegisters[0], window(0)},
                                                                   {kWindowRegisters[1], window(1)},
                                                                   {kWindowRegisters[2], window(2)},
                                                                   {kWindowRegisters[3], window(3)},
                                                                   {kWindowRegisters[4], window(4)},
                                                                   {kWindowRegisters[5], window(5)}});
                SendPartCommand(monitor, windowPacket, kSettingsText, kFile, __LINE__, kSendingSettings);
                const DeviceCommand exposure =
                    Guarded(kFile, __LINE__, kSendingExposure,
                            [&]
                            {
                                return RegisterPacket(
                                    CMD_AREACAMREGSET, m_sensorIndex,
                                    {{kExposureLow, static_cast<std::uint32_t>(lines >> 3)},
                                     {kExposureHigh, static_cast<std::uint32_t>((lines >> 11) & 0x3F)},
                                     {kExposureFine, static_cast<std::uint32_t>(lines & 7)},
                                     {kExposureControl, kExposureControlValue}});
                            });
                SendPartCommand(monitor, exposure, kExposureText, kFile, __LINE__, kSendingExposure);
            });
}

void COmnivision3620::RefreshSettings()
{
    Guarded(kFile, __LINE__, "Error in method RefreshSettings()",
            [&]
            {
                IDeviceCommandMonitor& monitor = Monitor();
                const DeviceCommand reply = ExchangePartCommand(monitor, ImagerGetPacket(), kSettingsText,
                                                                kFile, __LINE__, kSendingSettings);
                const DeviceCommand registers = ExchangePartCommand(
                    monitor,
                    RegisterPacket(CMD_AREACAMREGGET, m_sensorIndex,
                                   {{kExposureLow, 0}, {kExposureHigh, 0}, {kExposureFine, 0}}),
                    kExposureText, kFile, __LINE__, kSendingExposure);
                // Both replies were accepted: only now does anything change.
                m_imagingMode = reply.U8(kImagingMode);
                const std::int32_t limit = m_imagingMode >= 2 && m_imagingMode <= 4 ? 1024 : 2048;
                m_x1 = reply.U16(kFirstStart);
                m_x2 = m_x1 + reply.U16(kFirstSpan);
                m_y2 = limit - reply.U16(kSecondStart);
                m_y1 = m_y2 - reply.U16(kSecondSpan);
                m_dataRate = reply.U32(kDataRate);
                m_transmitRate = reply.U16(kTransmitRate);
                const std::uint32_t lines = ((registers.U8(DeviceCommand::kParamsOffset + 2) & 0x3Fu) * 256u +
                                             registers.U8(DeviceCommand::kParamsOffset)) *
                                                8u +
                                            (registers.U8(DeviceCommand::kParamsOffset + 4) & 7u);
                if (m_imagingMode >= 2 && m_imagingMode <= 4)
                {
                    m_exposureTime = static_cast<std::uint32_t>(std::trunc(lines / kLinesPerTime));
                }
                else
                {
                    m_imagingMode = 1;
                    m_exposureTime = lines;
                }
            });
}

std::uint8_t COmnivision3620::GetCameraRegisterValue(std::uint8_t reg, std::uint32_t sensorIndex)
{
    return Guarded(kFile, __LINE__, "Executing COmnivision3620::GetCameraRegisterValue()",
                   [&]
                   {
                       return ExchangePartCommand(Monitor(),
                                                  RegisterPacket(CMD_AREACAMREGGET, sensorIndex, {{reg, 0}}),
                                                  kRegisterText, kFile, __LINE__, kSendingSettings)
                           .U8(DeviceCommand::kParamsOffset);
                   });
}

void COmnivision3620::SetCameraRegisterValue(std::uint8_t reg, std::uint8_t value, std::uint32_t sensorIndex)
{
    Guarded(kFile, __LINE__, "Executing COmnivision3620::SetCameraRegisterValue()",
            [&]
            {
                SendPartCommand(Monitor(), RegisterPacket(CMD_AREACAMREGSET, sensorIndex, {{reg, value}}),
                                kRegisterText, kFile, __LINE__, kSendingSettings);
            });
}
