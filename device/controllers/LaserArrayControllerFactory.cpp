#include "device/controllers/LaserArrayControllerFactory.h"

#include "device/controllers/LaserArrayController.h"
#include "device/controllers/PartControllerSupport.h"
#include "device/controllers/PicLaserArrayController.h"

using PartControllerSupport::Create;

CRefPtr<ILaserArrayController>
LaserArrayControllerFactory::CreateController(std::uint32_t revision,
                                              const CRefPtr<IDeviceCommandMonitor>& monitor)
{
    if (revision < 0x100)
    {
        return Create<ILaserArrayController, CLaserArrayController>(revision, monitor);
    }
    return Create<ILaserArrayController, CPicLaserArrayController>(revision, monitor);
}
