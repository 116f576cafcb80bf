#pragma once

#include "device/parts/IPersistentStore.h"

#include <cstdint>

// The EEPROM is the same for every hardware revision.
namespace PersistentStoreFactory
{
ORVELLE_API CRefPtr<IPersistentStore> CreatePart(std::uint32_t revision);
}
