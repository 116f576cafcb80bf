#include "device/controllers/ColorFilterControllerFactory.h"

#include "device/controllers/ColorFilterController.h"
#include "device/controllers/NullColorFilterController.h"
#include "device/controllers/PartControllerSupport.h"

using PartControllerSupport::Create;

CRefPtr<IColorFilterController>
ColorFilterControllerFactory::CreateController(std::uint32_t revision,
                                               const CRefPtr<IDeviceCommandMonitor>& monitor)
{
    if (revision < 0x300)
    {
        return Create<IColorFilterController, CNullColorFilterController>(revision, monitor);
    }
    return Create<IColorFilterController, CColorFilterController>(revision, monitor);
}
