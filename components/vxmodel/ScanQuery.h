#pragma once

#include "components/vxmodel/CScan.h"
#include "components/vxmodel/StoreMethod.h"

#include <initializer_list>
#include <utility>

// Runs a query of a scan on its loaded mesh: loads the topology, runs `body` and, when this call
// loaded it and `body` did not fail, unloads it again. A failing load or unload is traced and
// translated; a failing body is returned as it is, leaving the topology loaded. The topology's lock
// is held throughout.
template <class Body> HRESULT WithLoadedTopology(CScan& scan, LONG bLUT, bool unload, Body&& body)
{
    const auto topologyLock = scan.LockTopology();
    const HRESULT loaded = scan.LoadTopology(bLUT);
    if (FAILED(loaded))
    {
        return CStoreMethod::Fail(scan, loaded);
    }
    const HRESULT hr = body();
    if (FAILED(hr) || !unload || loaded != S_OK)
    {
        return hr;
    }
    const HRESULT unloaded = scan.UnloadTopology(0);
    return FAILED(unloaded) ? CStoreMethod::Fail(scan, unloaded) : hr;
}

// The pointer checks of a method with several pointers, in their order: the invalid-pointer failure
// for the first null one (its text names it), S_OK when none is null.
inline HRESULT CheckPointers(CMethodTrace& trace,
                             std::initializer_list<std::pair<const void*, const char16_t*>> pointers)
{
    for (const auto& [pointer, text] : pointers)
    {
        if (pointer == nullptr)
        {
            return CStoreMethod::InvalidPointer(trace, text);
        }
    }
    return S_OK;
}
