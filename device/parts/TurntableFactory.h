#pragma once

#include "device/parts/Turntable.h"

#include <cstdint>

// Chooses the turntable class by the scanner's hardware revision.
namespace TurntableFactory
{
CRefPtr<CTurntable> CreatePart(std::uint32_t revision);
}
