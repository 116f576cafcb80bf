// The geometric queries of the calibration are not under test here; they only have to exist.

#include "dataprocessing/textureprocessing/LaserCalibration.h"

namespace
{
[[noreturn]] void NotHere()
{
    throw new CError(nullptr, "Calibration queries are not part of this test.");
}
} // namespace

void CLaserCalibration::PixelToBasePlane(double, double, double&, double&)
{
    NotHere();
}
double* CLaserCalibration::PixelToCameraRay(double*, double, double)
{
    NotHere();
}
double* CLaserCalibration::PixelToWorldRay(double*, double, double)
{
    NotHere();
}
double CLaserCalibration::GetPanAngle(std::int32_t, double, std::uint32_t)
{
    NotHere();
}
double CLaserCalibration::GetLaserAngle(std::int32_t)
{
    NotHere();
}
void CLaserCalibration::ChooseLaserPair(double, double, std::uint32_t, std::uint32_t, double&, double&,
                                        std::uint8_t*)
{
    NotHere();
}
void CLaserCalibration::GetPanRange(std::int32_t, double, double, std::uint32_t, std::uint32_t, double&,
                                    double&)
{
    NotHere();
}
void CLaserCalibration::Correct3DExposure(double&)
{
    NotHere();
}
