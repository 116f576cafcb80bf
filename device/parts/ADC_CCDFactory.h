#pragma once

#include "device/parts/IAnalogDigitalConverter.h"

#include <cstdint>

// The line sensor's front end is the same for every hardware revision.
namespace ADC_CCDFactory
{
ORVELLE_API CRefPtr<IAnalogDigitalConverter> CreatePart(std::uint32_t revision);
}
