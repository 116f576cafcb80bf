#include "compat/com/tests/server/TestOther.h"

#include "compat/com/tests/server/TestObject.h"

HRESULT CTestOther::FinalConstruct()
{
    ++CTestObject::s_liveObjects;
    return S_OK;
}

void CTestOther::FinalRelease()
{
    --CTestObject::s_liveObjects;
}

HRESULT CTestOther::GetName(BSTR* name)
{
    if (name == nullptr)
    {
        return E_POINTER;
    }
    *name = SysAllocString(u"other");
    return *name != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CTestFailing::FinalConstruct()
{
    ++CTestObject::s_liveObjects;
    return E_ABORT;
}

void CTestFailing::FinalRelease()
{
    --CTestObject::s_liveObjects;
}

HRESULT CTestFailing::GetName(BSTR* name)
{
    return E_UNEXPECTED;
}
