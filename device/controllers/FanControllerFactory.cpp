#include "device/controllers/FanControllerFactory.h"

#include "device/controllers/FanController.h"
#include "device/controllers/PartControllerSupport.h"

using PartControllerSupport::Create;

CRefPtr<IFanController> FanControllerFactory::CreateController(std::uint32_t revision,
                                                               const CRefPtr<IDeviceCommandMonitor>& monitor)
{
    return Create<IFanController, CFanController>(revision, monitor);
}
