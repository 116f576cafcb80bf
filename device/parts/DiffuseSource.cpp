#include "device/parts/DiffuseSource.h"

#include "device/parts/PartCommands.h"

namespace
{
constexpr const char* kFile = "DiffuseSource";
} // namespace

void CDiffuseSource::RefreshSettings()
{
    Guarded(kFile, __LINE__, "Error in method RefreshSettings()",
            [&]
            {
                Monitor().ClearScannerStatus();
                PollPartStatus(Monitor());
            });
}

double CDiffuseSource::GetReadingMilli()
{
    return GetReading() * 1000.0;
}

double CDiffuseSource::GetReading()
{
    return PollPartStatus(Monitor())->GetDiffuseLightReadingA();
}

double CDiffuseSource::GetAuxReading()
{
    return PollPartStatus(Monitor())->GetDiffuseLightReadingB();
}
