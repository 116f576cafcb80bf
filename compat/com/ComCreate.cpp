#include "compat/com/ClassRegistry.h"
#include "compat/com/ComApi.h"
#include "compat/com/ComponentCategories.h"
#include "compat/com/GlobalInterfaceTable.h"
#include "compat/com/IClassFactory.h"
#include "compat/com/ServerLibraries.h"

#include <chrono>

namespace
{
// The class object of a class the runtime serves itself: every instance is
// the one process-wide object.
class CBuiltInFactory final : public IClassFactory
{
public:
    explicit CBuiltInFactory(IUnknown& instance) : m_instance(instance) {}

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
        {
            return E_POINTER;
        }
        *object = nullptr;
        if (iid == IUnknown::Iid || iid == IClassFactory::Iid)
        {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (object == nullptr)
        {
            return E_POINTER;
        }
        *object = nullptr;
        if (outer != nullptr)
        {
            return CLASS_E_NOAGGREGATION;
        }
        return m_instance.QueryInterface(iid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    IUnknown& m_instance;
};

IClassFactory* BuiltInFactory(REFCLSID clsid)
{
    if (clsid == CLSID_StdGlobalInterfaceTable)
    {
        static CBuiltInFactory* factory =
            new CBuiltInFactory(static_cast<IGlobalInterfaceTable&>(CGlobalInterfaceTable::Instance()));
        return factory;
    }
    if (clsid == CLSID_StdComponentCategoriesMgr)
    {
        static CBuiltInFactory* factory =
            new CBuiltInFactory(static_cast<ICatRegister&>(CComponentCategories::Instance()));
        return factory;
    }
    return nullptr;
}

constexpr DWORD kInProcess = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr std::chrono::minutes kDefaultUnloadDelay{10};
} // namespace

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID iid, void** object)
{
    if (object == nullptr)
    {
        return E_POINTER;
    }
    *object = nullptr;
    if ((context & kInProcess) == 0)
    {
        return REGDB_E_CLASSNOTREG;
    }
    if (IClassFactory* factory = BuiltInFactory(clsid))
    {
        return factory->QueryInterface(iid, object);
    }
    try
    {
        std::string path;
        HRESULT hr = CClassRegistry::InprocServer(clsid, path);
        if (FAILED(hr))
        {
            return hr;
        }
        return CServerLibraries::Instance().GetClassObject(path, clsid, iid, object);
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object)
{
    if (object == nullptr)
    {
        return E_POINTER;
    }
    *object = nullptr;
    if (outer != nullptr && !(iid == IUnknown::Iid))
    {
        return CLASS_E_NOAGGREGATION;
    }
    IClassFactory* factory = nullptr;
    HRESULT hr =
        CoGetClassObject(clsid, context, nullptr, IClassFactory::Iid, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
    {
        return hr;
    }
    hr = factory->CreateInstance(outer, iid, object);
    factory->Release();
    return hr;
}

void CoFreeUnusedLibrariesEx(DWORD delayMs, DWORD)
{
    CServerLibraries::Instance().FreeUnused(std::chrono::milliseconds(delayMs));
}

void CoFreeUnusedLibraries()
{
    CServerLibraries::Instance().FreeUnused(
        std::chrono::duration_cast<std::chrono::milliseconds>(kDefaultUnloadDelay));
}

HRESULT OleRun(IUnknown* object)
{
    return object != nullptr ? S_OK : E_INVALIDARG;
}

HRESULT ComRegisterServerLibrary(const char* path)
{
    return CServerLibraries::RunExport(path, "DllRegisterServer");
}

HRESULT ComUnregisterServerLibrary(const char* path)
{
    return CServerLibraries::RunExport(path, "DllUnregisterServer");
}
