#include "device/parts/DiffuseSource.h"

#include "device/parts/PartGuard.h"
#include "shared/system/ValidatePointer.h"

namespace
{
constexpr const char* kFile = "DiffuseSource";
constexpr std::uint32_t kPollTimeoutMs = 5000;
constexpr std::uint32_t kPollPeriodMs = 150;
} // namespace

CRefPtr<IScanlineHeader> CDiffuseSource::PollStatus()
{
    CRefPtr<IScanlineHeader> header = Monitor().PollForScannerStatus(kPollTimeoutMs, kPollPeriodMs);
    VALIDATE_POINTER_VX_v2(header.Get(), 0);
    return header;
}

void CDiffuseSource::RefreshSettings()
{
    Guarded(kFile, __LINE__, "Error in method RefreshSettings()",
            [&]
            {
                Monitor().ClearScannerStatus();
                PollStatus();
            });
}

double CDiffuseSource::GetReadingMilli()
{
    return GetReading() * 1000.0;
}

double CDiffuseSource::GetReading()
{
    return PollStatus()->GetDiffuseLightReadingA();
}

double CDiffuseSource::GetAuxReading()
{
    return PollStatus()->GetDiffuseLightReadingB();
}
