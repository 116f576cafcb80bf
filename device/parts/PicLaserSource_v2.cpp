#include "device/parts/PicLaserSource_v2.h"

#include "device/IScanlineHeader.h"

double CPicLaserSource_v2::LaserTemperatureC(const IScanlineHeader& header, std::uint32_t position) const
{
    return position < 4 ? header.GetLaserTemp0to3C() : header.GetLaserTemp4to7C();
}
