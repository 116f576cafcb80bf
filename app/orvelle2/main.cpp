#include "shared/platform/IPathManager.h"
#include "shared/platform/IPlatformFactory.h"
#include "shared/platform/IPlatformFileManager.h"
#include "shared/system/Error.h"
#include "shared/system/IDebugOutput.h"
#include "shared/system/IErrorManager.h"
#include "shared/system/ISettingsManager.h"
#include "shared/system/System.h"
#include "shared/system/SystemHelpers.h"

#include <cstdio>

namespace
{
const char* State(bool present)
{
    return present ? "ready" : "not yet available";
}
} // namespace

// The application shell is not built yet: the program brings up the core services of the process and
// reports what it has.
int main(int argc, char** argv)
{
    try
    {
        CRefPtr<CSystem> system = new CSystem();
        SystemSetCurrentRegistry(system.Get());
        system->Initialize();

        std::printf("Orvelle %s\n", "2.0");
        std::printf("  object registry      %s\n", State(true));
        std::printf("  platform factory     %s\n", State(system->GetPlatformFactory()));
        std::printf("  error manager        %s\n", State(system->GetErrorManager()));
        std::printf("  debug output         %s\n", State(system->GetDebugOutput()));
        std::printf("  path manager         %s\n", State(system->GetPathManager()));
        std::printf("  settings manager     %s\n", State(system->GetSettingsManager()));
        std::printf("  file manager         %s\n", State(system->GetFileManager()));
        std::printf("The application shell and its windows are not built yet.\n");

        SystemSetCurrentRegistry(nullptr);
        return 0;
    }
    catch (CError* error)
    {
        std::fprintf(stderr, "Orvelle could not start: %s\n", error->GetMessage());
        delete error;
        return 1;
    }
}
