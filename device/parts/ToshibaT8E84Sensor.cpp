#include "device/parts/ToshibaT8E84Sensor.h"

#include "device/parts/PartCommands.h"

namespace
{
constexpr const char* kFile = "ToshibaT8E84Sensor";

[[noreturn]] void NotValid()
{
    throw NewError<CError>(nullptr, kFile, __LINE__, "%s", "This function is not valid for this imager");
}
} // namespace

CToshibaT8E84Sensor::CToshibaT8E84Sensor()
{
    m_maxY = 10828;
    m_maxX = 3;
    m_x2 = 3;
    m_y2 = 10828;
    m_minExposure = 6;
    m_maxExposure = 249;
    m_exposurePeriod = 6;
    m_secondaryExposure = 56;
    m_runMode = 35;
    m_sensorId = 2;
}

void CToshibaT8E84Sensor::GetDefaultROI(std::int32_t& x1, std::int32_t& y1, std::int32_t& x2,
                                        std::int32_t& y2)
{
    x1 = 0;
    y1 = 0;
    x2 = 3;
    y2 = 5340;
}

void CToshibaT8E84Sensor::SetROI(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2)
{
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
}

void CToshibaT8E84Sensor::Start(const CRefPtr<IImageDataListener>& listener)
{
    StartImaging(listener, false, kFile);
}

void CToshibaT8E84Sensor::SendSettings()
{
    Guarded(kFile, __LINE__, "Error in method SendSettings()",
            [&]
            {
                const DeviceCommand packet = ImagerSetPacket(
                    static_cast<std::uint16_t>(m_y1), static_cast<std::uint16_t>(m_y2 - m_y1),
                    static_cast<std::uint16_t>(m_x1), static_cast<std::uint16_t>(m_x2 - m_x1), false);
                SendPartCommand(Monitor(), packet, "CImager::> Updating imager settings.", kFile, __LINE__,
                                "Sending settings to the scanner");
            });
}

void CToshibaT8E84Sensor::RefreshSettings()
{
    Guarded(kFile, __LINE__, "Error in method RefreshSettings()",
            [&]
            {
                const DeviceCommand reply = ExchangePartCommand(
                    Monitor(), ImagerGetPacket(), "CImager ::> RefreshSettings.", kFile, __LINE__,
                    "CImageSensor::RefreshSettings() attempted to send an IMAGER_GET command to the scanner");
                m_y1 = reply.U16(kFirstStart);
                m_y2 = m_y1 + reply.U16(kFirstSpan);
                m_x1 = reply.U16(kSecondStart);
                m_x2 = m_x1 + reply.U16(kSecondSpan);
                TakeTriples(reply);
            });
}

std::uint8_t CToshibaT8E84Sensor::GetCameraRegisterValue(std::uint8_t, std::uint32_t)
{
    NotValid();
}

void CToshibaT8E84Sensor::SetCameraRegisterValue(std::uint8_t, std::uint8_t, std::uint32_t)
{
    NotValid();
}
