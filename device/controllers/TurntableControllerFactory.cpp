#include "device/controllers/TurntableControllerFactory.h"

#include "device/controllers/PartControllerSupport.h"
#include "device/controllers/TurntableController.h"
#include "device/controllers/TurntableControllerM.h"
#include "device/controllers/TurntableControllerM_TTS.h"

using PartControllerSupport::Create;

CRefPtr<ITurntableController>
TurntableControllerFactory::CreateController(std::uint32_t revision,
                                             const CRefPtr<IDeviceCommandMonitor>& monitor)
{
    switch (revision)
    {
    case 0x100:
        return Create<ITurntableController, CTurntableControllerM>(revision, monitor);
    case 0x101:
        return Create<ITurntableController, CTurntableControllerM_TTS>(revision, monitor);
    default:
        return Create<ITurntableController, CTurntableController>(revision, monitor);
    }
}
