#pragma once

#include "device/parts/LaserSource.h"

#include <cstdint>

// Below revision 0x100 the four on/off lasers, up to 0x1FF the laser boards, from 0x200 the boards
// that report the lasers' own temperatures.
namespace LaserSourceFactory
{
ORVELLE_API CRefPtr<CLaserSource> CreatePart(std::uint32_t revision);
}
