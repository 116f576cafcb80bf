#include "framework/scan_framework/common/IPanScanner.h"

#include <mutex>
#include <utility>

namespace
{
std::mutex g_scannerMutex;
CRefPtr<IPanScanner> g_scanner;
} // namespace

CRefPtr<IPanScanner> SystemGetCurrentScanner()
{
    std::lock_guard<std::mutex> guard(g_scannerMutex);
    return g_scanner;
}

void SystemSetCurrentScanner(IPanScanner* scanner)
{
    CRefPtr<IPanScanner> held = CRefPtr<IPanScanner>::FromBorrowed(scanner);
    CRefPtr<IPanScanner> previous;
    {
        std::lock_guard<std::mutex> guard(g_scannerMutex);
        previous = std::exchange(g_scanner, std::move(held));
    }
}
