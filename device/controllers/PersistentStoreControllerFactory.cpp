#include "device/controllers/PersistentStoreControllerFactory.h"

#include "device/controllers/PartControllerSupport.h"
#include "device/controllers/PersistentStoreController.h"

using PartControllerSupport::Create;

CRefPtr<IPersistentStoreController>
PersistentStoreControllerFactory::CreateController(std::uint32_t revision,
                                                   const CRefPtr<IDeviceCommandMonitor>& monitor)
{
    return Create<IPersistentStoreController, CPersistentStoreController>(revision, monitor);
}
