#pragma once

#include "compat/Export.h"
#include "device/IDeviceCommandMonitor.h"
#include "device/controllers/IScannerCalibration.h"
#include "device/parts/PartGuard.h"
#include "shared/platform/IPlatformInfiniteLock.h"
#include "shared/system/ValidatePointer.h"

#include <cstdint>
#include <memory>

// What every part controller shares.
namespace PartControllerSupport
{
// The controller's one re-entrant lock, from the scan system's platform factory or the process's.
ORVELLE_API std::unique_ptr<IPlatformInfiniteLock> CreateControllerLock();
// The same for constructors, which must not fail: a failure is logged under the context text and
// the lock stays empty, so every locked operation fails with the null-pointer error.
ORVELLE_API std::unique_ptr<IPlatformInfiniteLock> CreateControllerLock(const char* context);

// A part fresh from its factory, checked and handed the controller's command monitor.
template <class Part>
CRefPtr<Part> AttachPart(CRefPtr<Part> part, const CRefPtr<IDeviceCommandMonitor>& monitor)
{
    ThrowIfNull(part.Get());
    part->SetCommandMonitor(monitor);
    return part;
}

// The body of every controller factory: the chosen class, made with (revision, monitor) and checked.
template <class Result, class Chosen>
CRefPtr<Result> Create(std::uint32_t revision, const CRefPtr<IDeviceCommandMonitor>& monitor)
{
    return Guarded("PartControllerFactory", __LINE__, "Error in method CreateController()",
                   [&]
                   {
                       CRefPtr<Result> controller(new Chosen(revision, monitor));
                       ThrowIfNull(controller.Get());
                       return controller;
                   });
}

// Throws "Calibration type does not match controller" unless the calibration exists and has the
// expected type code; a missing calibration raises the null-pointer error first.
ORVELLE_API void CheckCalibration(const CRefPtr<IScannerCalibration>& calibration, std::int32_t expected);

// Asks the calibration for its type code and ignores the answer (for controllers whose part has no
// calibration type of its own); a missing calibration raises the null-pointer error.
ORVELLE_API void TouchCalibration(const CRefPtr<IScannerCalibration>& calibration);

// The fixed failure of an operation that the revision's hardware lacks:
// "Function <name> is not valid for this scanner Rev!".
[[noreturn]] ORVELLE_API void ThrowNotValidForRevision(const char* function, const char* file, int line);
} // namespace PartControllerSupport
