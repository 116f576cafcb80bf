#pragma once

#include "device/parts/IFan.h"

#include <cstdint>

// The fan is the same for every hardware revision.
namespace FanFactory
{
ORVELLE_API CRefPtr<IFan> CreatePart(std::uint32_t revision);
}
