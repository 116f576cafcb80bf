#include "device/parts/IImageSensor.h"

#include "device/parts/PartGuard.h"

namespace
{
constexpr const char* kFile = "IImageSensor";
constexpr std::uint8_t kImageReduceBit = 0x02;
} // namespace

void IImageSensor::WaitForImagingCompletion(std::uint32_t)
{
}

void IImageSensor::GetROI(std::int32_t& x1, std::int32_t& y1, std::int32_t& x2, std::int32_t& y2) const
{
    x1 = m_x1;
    y1 = m_y1;
    x2 = m_x2;
    y2 = m_y2;
}

void IImageSensor::SetROI(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2)
{
    Guarded(kFile, __LINE__, "Error in method SetROI()",
            [&]
            {
                const auto ux1 = static_cast<std::uint32_t>(x1);
                const auto uy1 = static_cast<std::uint32_t>(y1);
                const auto ux2 = static_cast<std::uint32_t>(x2);
                const auto uy2 = static_cast<std::uint32_t>(y2);
                const bool even = ((ux1 | ux2 | uy1 | uy2) & 1u) == 0;
                const bool rowsOfFour = m_imagingMode != 1 || ((uy1 | uy2) & 3u) == 0;
                if (!(ux1 <= ux2 && ux2 <= GetMaxX() && uy1 <= uy2 && uy2 <= GetMaxY() && even && rowsOfFour))
                {
                    throw NewError<CError>(
                        nullptr, kFile, __LINE__,
                        "Invalid params passed to IImageSensor::SetROI(%d,%d,%d,%d) (x1,x2,y1,y2).", x1, x2,
                        y1, y2);
                }
                m_x1 = x1;
                m_y1 = y1;
                m_x2 = x2;
                m_y2 = y2;
            });
}

void IImageSensor::SetExposureTime(std::uint32_t time)
{
    Guarded(kFile, __LINE__, "Error in method SetExposureTime()",
            [&]
            {
                const std::uint32_t minimum = GetMinimumExposureTime();
                const std::uint32_t maximum = GetMaximumExposureTime();
                m_exposureTime = time < minimum ? minimum : (time > maximum ? maximum : time);
            });
}

void IImageSensor::SetImageSensorID(std::uint32_t value)
{
    m_sensorId = static_cast<std::uint8_t>(value);
    m_sensorIndex = value;
}

void IImageSensor::SetImageReduce(bool reduce)
{
    m_dspOptions = static_cast<std::uint8_t>(reduce ? (m_dspOptions | kImageReduceBit)
                                                    : (m_dspOptions & ~kImageReduceBit));
}

const char* IImageSensor::RunModeName(std::uint16_t mode)
{
    switch (mode)
    {
    case k3DContinuous:
        return "3D_CONTINUOUS";
    case k3DIncremental:
        return "3D_INCREMENTAL";
    case k2D:
        return "2D";
    case kFiniteExposures:
        return "FINITE_EXPOSURES";
    case kFiniteExposures2D:
        return "FINITE_EXPOSURES_2D";
    default:
        return "TIMER";
    }
}
