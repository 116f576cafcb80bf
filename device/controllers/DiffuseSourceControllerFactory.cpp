#include "device/controllers/DiffuseSourceControllerFactory.h"

#include "device/controllers/DiffuseSourceController.h"
#include "device/controllers/PartControllerSupport.h"

using PartControllerSupport::Create;

CRefPtr<IDiffuseSourceController>
DiffuseSourceControllerFactory::CreateController(std::uint32_t revision,
                                                 const CRefPtr<IDeviceCommandMonitor>& monitor)
{
    return Create<IDiffuseSourceController, CDiffuseSourceController>(revision, monitor);
}
