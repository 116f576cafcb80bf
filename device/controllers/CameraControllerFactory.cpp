#include "device/controllers/CameraControllerFactory.h"

#include "device/controllers/CameraController.h"
#include "device/controllers/PartControllerSupport.h"

using PartControllerSupport::Create;

CRefPtr<ICameraController>
CameraControllerFactory::CreateController(std::uint32_t revision,
                                          const CRefPtr<IDeviceCommandMonitor>& monitor)
{
    return Create<ICameraController, CCameraController>(revision, monitor);
}
