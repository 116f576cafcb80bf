#include "ModuleProbe.h"

#include "shared/platform/IPlatformThread.h"
#include "shared/platform/PlatformFactory.h"

#include <cstring>

namespace
{
void CatchFromPeer(ModuleProbe& probe)
{
    ModuleProbe request;
    request.action = ModuleProbe::eThrow;
    request.message = probe.message;
    try
    {
        probe.peer(&request);
    }
    catch (CModuleProbeError* error)
    {
        probe.caughtAsProbeError = true;
        std::strcpy(probe.caughtMessage, error->GetMessage());
        delete error;
    }
    catch (CError* error)
    {
        probe.caughtAsError = true;
        delete error;
    }
}
} // namespace

ORVELLE_EXPORT void ProbeModule(ModuleProbe* probe)
{
    switch (probe->action)
    {
    case ModuleProbe::eReport:
    {
        CRefPtr<IPlatformFactory> factory = CPlatformFactory::GetSingleton();
        probe->factory = factory.Get();
        CRefPtr<IPlatformThread> first = factory->CreateThread();
        CRefPtr<IPlatformThread> second = factory->CreateThread();
        probe->firstThreadNumber = first->GetThreadId();
        probe->secondThreadNumber = second->GetThreadId();
        break;
    }
    case ModuleProbe::eThrow:
        throw NewError<CModuleProbeError>(nullptr, "ModuleProbe", __LINE__, "%s", probe->message);
    case ModuleProbe::eCatchFromPeer:
        CatchFromPeer(*probe);
        break;
    }
}
