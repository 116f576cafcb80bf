#pragma once

#include "compat/com/IErrorInfo.h"

// ISupportErrorInfo for a class whose failures of the listed interfaces come
// with error information: S_OK for those, S_FALSE for any other.
template <const IID*... piids> class ISupportErrorInfoImpl : public ISupportErrorInfo
{
public:
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override
    {
        return ((iid == *piids) || ...) ? S_OK : S_FALSE;
    }
};
