#pragma once

#include "compat/com/ComCoClass.h"
#include "compat/com/ConnectionPointContainerImpl.h"
#include "compat/com/ConnectionPointImpl.h"
#include "compat/com/DispatchImpl.h"
#include "compat/com/SupportErrorInfoImpl.h"
#include "compat/com/tests/server/TestInterfaces.h"

#include <atomic>
#include <span>

// The server's main test class: a counter with events, error information and
// a dispatch table; aggregatable.
class CTestObject : public CComObjectRoot,
                    public CComCoClass<CTestObject, &CLSID_TestObject>,
                    public IDispatchImpl<CTestObject, ITestObject>,
                    public ISupportErrorInfoImpl<&ITestObject::Iid>,
                    public IConnectionPointContainerImpl<CTestObject>,
                    public IConnectionPointImpl<CTestObject, &ITestSink::Iid>,
                    public IConnectionPointImpl<CTestObject, &DIID_ITestEvents>
{
public:
    using ComMap = CComMap<ComEntry<ITestObject>, ComEntry<IDispatch, ITestObject>,
                           ComEntry<ISupportErrorInfo>, ComEntry<IConnectionPointContainer>>;
    using ConnectionPoints = CConnectionPointMap<IConnectionPointImpl<CTestObject, &ITestSink::Iid>,
                                                 IConnectionPointImpl<CTestObject, &DIID_ITestEvents>>;
    static std::span<const CDispatchEntry<CTestObject>> DispatchMap();

    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT Add(LONG amount) override;
    HRESULT get_Value(LONG* value) override;
    HRESULT Fail(BSTR description) override;
    HRESULT Fire(LONG tag, LONG sequence, BSTR text, LONG* result) override;
    HRESULT FireDone(LONG* result) override;
    HRESULT Compute(double x, double* result) override;
    HRESULT get_LiveObjects(LONG* count) override;
    HRESULT get_Echo(BSTR text, BSTR* copy) override;

    // Objects of this server alive right now.
    static std::atomic<LONG> s_liveObjects;

private:
    // Dispatch forms of the dual interface's members.
    LONG ValueOf() { return m_value.load(); }
    BSTR EchoOf(BSTR text);

    std::atomic<LONG> m_value{0};
};
