#pragma once

#include "device/IDeviceCommandMonitor.h"
#include "device/controllers/ICameraController.h"

#include <cstdint>

// One camera controller for every revision; it chooses its sensors itself.
namespace CameraControllerFactory
{
ORVELLE_API CRefPtr<ICameraController> CreateController(std::uint32_t revision,
                                                        const CRefPtr<IDeviceCommandMonitor>& monitor);
}
