#pragma once

#include "device/IDeviceCommandMonitor.h"
#include "device/controllers/IScannerConfigController.h"

#include <cstdint>

// The board's configuration is the same for every revision.
namespace ScannerConfigControllerFactory
{
ORVELLE_API CRefPtr<IScannerConfigController> CreateController(std::uint32_t revision,
                                                               const CRefPtr<IDeviceCommandMonitor>& monitor);
}
