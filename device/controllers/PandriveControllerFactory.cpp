#include "device/controllers/PandriveControllerFactory.h"

#include "device/controllers/PandriveController.h"
#include "device/controllers/PandriveControllerM.h"
#include "device/controllers/PartControllerSupport.h"

using PartControllerSupport::Create;

CRefPtr<IPandriveController>
PandriveControllerFactory::CreateController(std::uint32_t revision,
                                            const CRefPtr<IDeviceCommandMonitor>& monitor)
{
    if (revision < 0x100)
    {
        return Create<IPandriveController, CPandriveController>(revision, monitor);
    }
    return Create<IPandriveController, CPandriveControllerM>(revision, monitor);
}
