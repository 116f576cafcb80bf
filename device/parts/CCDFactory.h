#pragma once

#include "device/parts/IImageSensor.h"

#include <cstdint>

// The second sensor is the line sensor for every hardware revision.
namespace CCDFactory
{
ORVELLE_API CRefPtr<IImageSensor> CreatePart(std::uint32_t revision);
}
