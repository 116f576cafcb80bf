#pragma once

#include "device/parts/IImageSensor.h"

#include <cstdint>

// Revision 1 has the line sensor, every other revision the area camera.
namespace ImageSensorFactory
{
ORVELLE_API CRefPtr<IImageSensor> CreatePart(std::uint32_t revision);
}
