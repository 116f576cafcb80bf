#include "device/controllers/PartControllerSupport.h"

#include "shared/platform/PlatformFactory.h"
#include "shared/system/Error.h"
#include "shared/system/ValidatePointer.h"

namespace
{
constexpr const char* kFile = "PartControllerSupport";
} // namespace

std::unique_ptr<IPlatformInfiniteLock> PartControllerSupport::CreateControllerLock()
{
    CRefPtr<IPlatformFactory> factory = CPlatformFactory::GetCurrentOrSingleton();
    ThrowIfNull(factory.Get());
    std::unique_ptr<IPlatformInfiniteLock> lock = factory->CreateInfiniteLock();
    ThrowIfNull(lock.get());
    return lock;
}

std::unique_ptr<IPlatformInfiniteLock> PartControllerSupport::CreateControllerLock(const char* context)
{
    try
    {
        return CreateControllerLock();
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CError>(kFile, __LINE__, context));
    }
    return nullptr;
}

void PartControllerSupport::CheckCalibration(const CRefPtr<IScannerCalibration>& calibration,
                                             std::int32_t expected)
{
    ThrowIfNull(calibration.Get());
    if (calibration->GetCalibrationType() != expected)
    {
        throw NewError<CError>(nullptr, kFile, __LINE__, "%s", "Calibration type does not match controller");
    }
}

void PartControllerSupport::TouchCalibration(const CRefPtr<IScannerCalibration>& calibration)
{
    ThrowIfNull(calibration.Get());
    static_cast<void>(calibration->GetCalibrationType());
}

void PartControllerSupport::ThrowNotValidForRevision(const char* function, const char* file, int line)
{
    throw NewError<CError>(nullptr, file, line, "Function %s is not valid for this scanner Rev!", function);
}
