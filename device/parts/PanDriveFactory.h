#pragma once

#include "device/parts/Pandrive.h"

#include <cstdint>

// The pan drive is the same for every hardware revision.
namespace PanDriveFactory
{
CRefPtr<CPandrive> CreatePart(std::uint32_t revision);
}
