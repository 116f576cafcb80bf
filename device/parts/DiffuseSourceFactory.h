#pragma once

#include "device/parts/ILightSource.h"

#include <cstdint>

// The diffuse lights are the same for every hardware revision.
namespace DiffuseSourceFactory
{
ORVELLE_API CRefPtr<ILightSource> CreatePart(std::uint32_t revision);
}
