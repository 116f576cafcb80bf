#pragma once

#include "device/IDevice.h"
#include "device/controllers/IScannerController.h"

class CScannerManager;

namespace ScannerControllerFactory
{
// A new scanner controller on the device's scan comm and hardware revision; nothing is sent.
ORVELLE_API CRefPtr<IScannerController> CreateController(const CRefPtr<IDevice>& device);
// Makes the manager give every newly attached scanner a controller, booted without firmware (the
// part controllers only) and with the watchdog asked for.
ORVELLE_API void InstallIn(CScannerManager& manager);
} // namespace ScannerControllerFactory
