#pragma once

#include "compat/com/ComCoClass.h"
#include "compat/com/tests/server/TestInterfaces.h"

// A second class of the server: not aggregatable.
class CTestOther : public CComObjectRoot, public CComCoClass<CTestOther, &CLSID_TestOther>, public ITestOther
{
public:
    using ComMap = CComMap<ComEntry<ITestOther>>;
    static constexpr bool Aggregatable = false;

    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT GetName(BSTR* name) override;
};

// A class whose construction always fails.
class CTestFailing : public CComObjectRoot,
                     public CComCoClass<CTestFailing, &CLSID_TestFailing>,
                     public ITestOther
{
public:
    using ComMap = CComMap<ComEntry<ITestOther>>;

    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT GetName(BSTR* name) override;
};
