#pragma once

#include "device/IDeviceCommandMonitor.h"
#include "device/controllers/ILaserArrayController.h"

#include <cstdint>

// The switched laser array of the first boards, and the laser boards from revision 0x100 on.
namespace LaserArrayControllerFactory
{
ORVELLE_API CRefPtr<ILaserArrayController> CreateController(std::uint32_t revision,
                                                            const CRefPtr<IDeviceCommandMonitor>& monitor);
}
