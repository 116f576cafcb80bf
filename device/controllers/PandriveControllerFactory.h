#pragma once

#include "device/IDeviceCommandMonitor.h"
#include "device/controllers/IPandriveController.h"

#include <cstdint>

// The pan drive of the first boards, and the quadrature drive from revision 0x100 on.
namespace PandriveControllerFactory
{
ORVELLE_API CRefPtr<IPandriveController> CreateController(std::uint32_t revision,
                                                          const CRefPtr<IDeviceCommandMonitor>& monitor);
}
