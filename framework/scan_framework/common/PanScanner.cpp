#include "framework/scan_framework/common/IPanScanner.h"

#include "framework/scan_framework/common/ProcessWideRef.h"

namespace
{
CProcessWideRef<IPanScanner> g_scanner;
} // namespace

CRefPtr<IPanScanner> SystemGetCurrentScanner()
{
    return g_scanner.Get();
}

void SystemSetCurrentScanner(IPanScanner* scanner)
{
    g_scanner.Set(scanner);
}
