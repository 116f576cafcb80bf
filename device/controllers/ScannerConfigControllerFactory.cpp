#include "device/controllers/ScannerConfigControllerFactory.h"

#include "device/controllers/PartControllerSupport.h"
#include "device/controllers/ScannerConfigController.h"

using PartControllerSupport::Create;

CRefPtr<IScannerConfigController>
ScannerConfigControllerFactory::CreateController(std::uint32_t revision,
                                                 const CRefPtr<IDeviceCommandMonitor>& monitor)
{
    return Create<IScannerConfigController, CScannerConfigController>(revision, monitor);
}
