#pragma once

#include "device/IDeviceCommandMonitor.h"
#include "device/controllers/IPersistentStoreController.h"

#include <cstdint>

// The EEPROM is the same for every revision.
namespace PersistentStoreControllerFactory
{
ORVELLE_API CRefPtr<IPersistentStoreController>
CreateController(std::uint32_t revision, const CRefPtr<IDeviceCommandMonitor>& monitor);
}
