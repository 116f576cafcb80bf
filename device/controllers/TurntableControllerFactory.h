#pragma once

#include "device/IDeviceCommandMonitor.h"
#include "device/controllers/ITurntableController.h"

#include <cstdint>

// Revision 0x100 drives its turntable by the motor board, 0x101 by the motor board with its own
// steps per turn; every other revision by the turntable's own controller.
namespace TurntableControllerFactory
{
ORVELLE_API CRefPtr<ITurntableController> CreateController(std::uint32_t revision,
                                                           const CRefPtr<IDeviceCommandMonitor>& monitor);
}
