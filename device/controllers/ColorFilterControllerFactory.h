#pragma once

#include "device/IDeviceCommandMonitor.h"
#include "device/controllers/IColorFilterController.h"

#include <cstdint>

// Only scanners from revision 0x300 on have a colour filter wheel.
namespace ColorFilterControllerFactory
{
ORVELLE_API CRefPtr<IColorFilterController> CreateController(std::uint32_t revision,
                                                             const CRefPtr<IDeviceCommandMonitor>& monitor);
}
