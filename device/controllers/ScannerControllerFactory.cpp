#include "device/controllers/ScannerControllerFactory.h"

#include "device/ScannerManager.h"
#include "device/controllers/ScannerController.h"
#include "device/parts/PartGuard.h"
#include "shared/system/ValidatePointer.h"

namespace
{
constexpr const char* kFile = "ScannerControllerFactory";
} // namespace

CRefPtr<IScannerController> ScannerControllerFactory::CreateController(const CRefPtr<IDevice>& device)
{
    return Guarded(kFile, __LINE__, "Error in method CreateController()",
                   [&]
                   {
                       ThrowIfNull(device.Get());
                       CRefPtr<IScannerController> controller(
                           new CScannerController(device->GetScanComm(), device->GetHardwareRevision()));
                       if (!controller)
                       {
                           throw NewError<CError>(nullptr, kFile, __LINE__, "%s",
                                                  "Failed to get a IScannerController pointer");
                       }
                       return controller;
                   });
}

void ScannerControllerFactory::InstallIn(CScannerManager& manager)
{
    manager.SetControllerBuilder(
        [](const CRefPtr<IDevice>& device) -> CRefPtr<IRefCounted>
        {
            CRefPtr<IScannerController> controller = CreateController(device);
            controller->BootUp(false, true);
            return CRefPtr<IRefCounted>(controller);
        });
}
