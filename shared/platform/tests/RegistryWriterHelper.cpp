// Writes product settings through the registry accessor, as a second program would, for the test of
// writers in several processes:
//   RegistryWriterHelper <section> <prefix> <count>
// stores the values "<prefix><i>" = "<i>" for i below count in the section of this user's
// Varnholt/Orvelle product, one registry object per value. Exits 0 when every write succeeded.

#include "framework/ui_framework/RefPtr.h"
#include "shared/platform/PlatformFactory.h"
#include "shared/platform/Win32Registry.h"
#include "shared/system/Error.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: %s <section> <prefix> <count>\n", argv[0]);
        return 2;
    }
    const int count = std::atoi(argv[3]);
    try
    {
        for (int i = 0; i < count; ++i)
        {
            CRefPtr<IPlatformRegistry> registry = CPlatformFactory::GetSingleton()->CreateRegistry();
            registry->GotoProduct(true, "Varnholt", "Orvelle", false);
            const std::string name = argv[2] + std::to_string(i);
            if (!registry->SetProperty(argv[1], name.c_str(), std::to_string(i).c_str()))
            {
                std::fprintf(stderr, "writing %s failed\n", name.c_str());
                return 1;
            }
        }
    }
    catch (CError* error)
    {
        std::fprintf(stderr, "%s\n", error->GetMessage());
        delete error;
        return 1;
    }
    return 0;
}
