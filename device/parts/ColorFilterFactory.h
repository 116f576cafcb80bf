#pragma once

#include "device/parts/IColorFilter.h"

#include <cstdint>

// Scanners of revision 0x300 and later carry a colour filter wheel; the others get its stand-in.
namespace ColorFilterFactory
{
CRefPtr<IColorFilter> CreatePart(std::uint32_t revision);
}
