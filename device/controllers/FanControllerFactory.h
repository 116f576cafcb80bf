#pragma once

#include "device/IDeviceCommandMonitor.h"
#include "device/controllers/IFanController.h"

#include <cstdint>

// The fan is the same for every revision.
namespace FanControllerFactory
{
ORVELLE_API CRefPtr<IFanController> CreateController(std::uint32_t revision,
                                                     const CRefPtr<IDeviceCommandMonitor>& monitor);
}
