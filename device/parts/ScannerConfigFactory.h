#pragma once

#include "device/parts/IScannerConfig.h"

#include <cstdint>

// The configuration block is the same for every hardware revision.
namespace ScannerConfigFactory
{
ORVELLE_API CRefPtr<IScannerConfig> CreatePart(std::uint32_t revision);
}
