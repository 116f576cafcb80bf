#include "framework/scan_framework/common/IVXSystem.h"

#include <mutex>
#include <utility>

namespace
{
std::mutex g_systemMutex;
CRefPtr<IVXSystem> g_system;
} // namespace

CRefPtr<IVXSystem> SystemGetScannerSystem()
{
    std::lock_guard<std::mutex> guard(g_systemMutex);
    return g_system;
}

void SystemSetScannerSystem(IVXSystem* system)
{
    CRefPtr<IVXSystem> held = CRefPtr<IVXSystem>::FromBorrowed(system);
    {
        std::lock_guard<std::mutex> guard(g_systemMutex);
        std::swap(g_system, held);
    }
    // The previous system is released outside the lock: its destructor may call back.
}
