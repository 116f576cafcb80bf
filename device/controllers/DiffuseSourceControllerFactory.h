#pragma once

#include "device/IDeviceCommandMonitor.h"
#include "device/controllers/IDiffuseSourceController.h"

#include <cstdint>

// The diffuse lights are the same for every revision.
namespace DiffuseSourceControllerFactory
{
ORVELLE_API CRefPtr<IDiffuseSourceController> CreateController(std::uint32_t revision,
                                                               const CRefPtr<IDeviceCommandMonitor>& monitor);
}
