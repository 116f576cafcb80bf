#pragma once

#include "components/vxmodel/CScan.h"
#include "components/vxmodel/StoreMethod.h"

// Runs a query of a scan on its loaded mesh: loads the topology, runs `body` and, when this call
// loaded it and `body` did not fail, unloads it again. A failing load or unload is traced and
// translated; a failing body is returned as it is, leaving the topology loaded.
template <class Body> HRESULT WithLoadedTopology(CScan& scan, LONG bLUT, bool unload, Body&& body)
{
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
