#pragma once

#include "compat/com/IDispatch.h"
#include "compat/com/IUnknown.h"

// The contract between the test server library and the tests.

inline constexpr CLSID CLSID_TestObject = MakeGuid("6F1C3B0E-2D4A-4E8B-9C61-0A7D5E3F2B11");
inline constexpr CLSID CLSID_TestOther = MakeGuid("6F1C3B0E-2D4A-4E8B-9C61-0A7D5E3F2B12");
inline constexpr CLSID CLSID_TestFailing = MakeGuid("6F1C3B0E-2D4A-4E8B-9C61-0A7D5E3F2B13");
// Listed nowhere in the server's table.
inline constexpr CLSID CLSID_TestUnknown = MakeGuid("6F1C3B0E-2D4A-4E8B-9C61-0A7D5E3F2B1F");
inline constexpr GUID LIBID_TestServer = MakeGuid("6F1C3B0E-2D4A-4E8B-9C61-0A7D5E3F2B20");
inline constexpr CATID CATID_TestExporters = MakeGuid("6F1C3B0E-2D4A-4E8B-9C61-0A7D5E3F2B30");
inline constexpr IID DIID_ITestEvents = MakeGuid("6F1C3B0E-2D4A-4E8B-9C61-0A7D5E3F2B40");

// Events through a vtable sink interface.
class ORVELLE_API ITestSink : public IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("6F1C3B0E-2D4A-4E8B-9C61-0A7D5E3F2B41");

    virtual HRESULT OnEvent(LONG tag, LONG sequence, BSTR text) = 0;

protected:
    ~ITestSink() = default;
};

// The dispinterface DIID_ITestEvents, called through IDispatch::Invoke:
//   1 OnEvent(LONG tag, LONG sequence, BSTR text)
//   2 OnDone()
//   3 Compute(double x, double* result): the sink writes *result
constexpr DISPID DISPID_TestOnEvent = 1;
constexpr DISPID DISPID_TestOnDone = 2;
constexpr DISPID DISPID_TestCompute = 3;

// A dual interface: its methods are also reachable through Invoke with the
// DISPIDs in brackets.
class ORVELLE_API ITestObject : public IDispatch
{
public:
    static constexpr IID Iid = MakeGuid("6F1C3B0E-2D4A-4E8B-9C61-0A7D5E3F2B50");

    virtual HRESULT Add(LONG amount) = 0;       // [1]
    virtual HRESULT get_Value(LONG* value) = 0; // [2]
    // Fails with E_INVALIDARG and `description` as error information.
    virtual HRESULT Fail(BSTR description) = 0; // [3]
    // Fires OnEvent to every sink of both kinds; *result is what the last
    // dispatch sink left in the result variant.
    virtual HRESULT Fire(LONG tag, LONG sequence, BSTR text, LONG* result) = 0;
    virtual HRESULT FireDone(LONG* result) = 0;
    virtual HRESULT Compute(double x, double* result) = 0;
    // Objects of the server's classes alive right now.
    virtual HRESULT get_LiveObjects(LONG* count) = 0;
    virtual HRESULT get_Echo(BSTR text, BSTR* copy) = 0; // [4]

protected:
    ~ITestObject() = default;
};

class ORVELLE_API ITestOther : public IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("6F1C3B0E-2D4A-4E8B-9C61-0A7D5E3F2B51");

    virtual HRESULT GetName(BSTR* name) = 0;

protected:
    ~ITestOther() = default;
};
