#pragma once

#include "device/parts/IAnalogDigitalConverter.h"

#include <cstdint>

// Revision 1 has the plain front end, every other revision the one behind the area camera.
namespace ADCFactory
{
ORVELLE_API CRefPtr<IAnalogDigitalConverter> CreatePart(std::uint32_t revision);
}
