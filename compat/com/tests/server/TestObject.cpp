#include "compat/com/tests/server/TestObject.h"

#include "compat/com/Bstr.h"

std::atomic<LONG> CTestObject::s_liveObjects{0};

std::span<const CDispatchEntry<CTestObject>> CTestObject::DispatchMap()
{
    static constexpr CDispatchEntry<CTestObject> entries[] = {
        DispatchEntry<&CTestObject::Add>(1, u"Add"),
        DispatchPropertyGet<&CTestObject::ValueOf>(2, u"Value"),
        DispatchEntry<&CTestObject::Fail>(3, u"Fail"),
        DispatchPropertyGet<&CTestObject::EchoOf>(4, u"Echo"),
    };
    return entries;
}

HRESULT CTestObject::FinalConstruct()
{
    ++s_liveObjects;
    return S_OK;
}

void CTestObject::FinalRelease()
{
    --s_liveObjects;
}

HRESULT CTestObject::Add(LONG amount)
{
    m_value += amount;
    return S_OK;
}

HRESULT CTestObject::get_Value(LONG* value)
{
    if (value == nullptr)
    {
        return E_POINTER;
    }
    *value = m_value.load();
    return S_OK;
}

HRESULT CTestObject::Fail(BSTR description)
{
    return Error(static_cast<LPCOLESTR>(description), ITestObject::Iid, E_INVALIDARG);
}

HRESULT CTestObject::Fire(LONG tag, LONG sequence, BSTR text, LONG* result)
{
    HRESULT hr = IConnectionPointImpl<CTestObject, &ITestSink::Iid>::ForEachSink<ITestSink>(
        [&](ITestSink* sink) { sink->OnEvent(tag, sequence, text); });
    if (FAILED(hr))
    {
        return hr;
    }
    LONG outcome = IConnectionPointImpl<CTestObject, &DIID_ITestEvents>::FireDispatch(DISPID_TestOnEvent, tag,
                                                                                      sequence, text);
    if (result != nullptr)
    {
        *result = outcome;
    }
    return S_OK;
}

HRESULT CTestObject::FireDone(LONG* result)
{
    LONG outcome = IConnectionPointImpl<CTestObject, &DIID_ITestEvents>::FireDispatch(DISPID_TestOnDone);
    if (result != nullptr)
    {
        *result = outcome;
    }
    return S_OK;
}

HRESULT CTestObject::Compute(double x, double* result)
{
    if (result == nullptr)
    {
        return E_POINTER;
    }
    IConnectionPointImpl<CTestObject, &DIID_ITestEvents>::FireDispatch(DISPID_TestCompute, x, result);
    return S_OK;
}

HRESULT CTestObject::get_LiveObjects(LONG* count)
{
    if (count == nullptr)
    {
        return E_POINTER;
    }
    *count = s_liveObjects.load();
    return S_OK;
}

HRESULT CTestObject::get_Echo(BSTR text, BSTR* copy)
{
    if (copy == nullptr)
    {
        return E_POINTER;
    }
    *copy = EchoOf(text);
    return S_OK;
}

BSTR CTestObject::EchoOf(BSTR text)
{
    return SysAllocStringLen(text, SysStringLen(text));
}
