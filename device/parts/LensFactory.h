#pragma once

#include "device/parts/ILens.h"

#include <cstdint>

// The lens type flag picks the fixed BasoBH lens for every revision; otherwise revision 0x200 and
// later have the heated lens, earlier ones the plain one, at the nominal distance given.
namespace LensFactory
{
ORVELLE_API CRefPtr<ILens> CreatePart(std::uint32_t revision, double nominalInches, bool basoLens);
}
