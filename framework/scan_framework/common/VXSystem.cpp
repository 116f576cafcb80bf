#include "framework/scan_framework/common/IVXSystem.h"

#include "framework/scan_framework/common/ProcessWideRef.h"

namespace
{
CProcessWideRef<IVXSystem> g_system;
} // namespace

CRefPtr<IVXSystem> SystemGetScannerSystem()
{
    return g_system.Get();
}

void SystemSetScannerSystem(IVXSystem* system)
{
    g_system.Set(system);
}
