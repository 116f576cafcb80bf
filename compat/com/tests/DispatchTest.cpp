#include "compat/com/ComCoClass.h"
#include "compat/com/ComVariant.h"
#include "compat/com/DispatchImpl.h"
#include "compat/com/SafeArray.h"
#include "compat/com/tests/ComTestSupport.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
inline constexpr CLSID CLSID_Calculator = MakeGuid("3B7E0C11-9A2D-4F6E-8B1C-5D4E3F2A1B01");

// An interface whose first method sits where ICounted::Tag does: calling it
// through an ICounted pointer would run the wrong method.
class ORVELLE_API IDecoy : public IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("3B7E0C11-9A2D-4F6E-8B1C-5D4E3F2A1B02");
    virtual LONG Detonate() = 0;

protected:
    ~IDecoy() = default;
};

class CDecoy : public CComObjectRoot, public IDecoy
{
public:
    using ComMap = CComMap<ComEntry<IDecoy>>;
    LONG Detonate() override
    {
        ++s_detonated;
        return 666;
    }
    static int s_detonated;
};
int CDecoy::s_detonated = 0;

CComPtr<IDecoy> MakeDecoy()
{
    CComObject<CDecoy>* object = nullptr;
    EXPECT_EQ(S_OK, CComObject<CDecoy>::CreateInstance(&object));
    return CComPtr<IDecoy>(object);
}

// A plain IDispatch object described by its dispatch table.
class CCalculator : public CComObjectRoot,
                    public CComCoClass<CCalculator, &CLSID_Calculator>,
                    public IDispatchImpl<CCalculator>
{
public:
    using ComMap = CComMap<ComEntry<IDispatch>>;

    static std::span<const CDispatchEntry<CCalculator>> DispatchMap()
    {
        static constexpr CDispatchEntry<CCalculator> entries[] = {
            DispatchEntry<&CCalculator::Sum>(1, u"Sum"),
            DispatchEntry<&CCalculator::Describe>(2, u"Describe"),
            DispatchEntry<&CCalculator::Halve>(3, u"Halve"),
            DispatchEntry<&CCalculator::Count>(4, u"Count"),
            DispatchEntry<&CCalculator::Flag>(5),
            DispatchEntry<&CCalculator::Throws>(6),
            DispatchEntry<&CCalculator::TagOf>(7, u"TagOf"),
            DispatchEntry<&CCalculator::HasNames>(8, u"HasNames"),
            DispatchPropertyGet<&CCalculator::GetScale>(9, u"Scale"),
            DispatchPropertyPut<&CCalculator::SetScale>(9, u"Scale"),
            DispatchPropertyGet<&CCalculator::GetVersion>(10, u"Version"),
            DispatchPropertyGet<&CCalculator::GetCell>(11, u"Cell"),
            DispatchPropertyPut<&CCalculator::SetCell>(11, u"Cell"),
        };
        return entries;
    }

    LONG Sum(LONG a, LONG b) { return a + b; }
    BSTR Describe(BSTR name, double value)
    {
        return SysAllocStringUtf8(BstrToUtf8(name) + "=" + std::to_string(value));
    }
    void Halve(double* value) { *value /= 2; }
    LONG Count(SAFEARRAY* array)
    {
        LONG upper = 0;
        LONG lower = 0;
        SafeArrayGetUBound(array, 1, &upper);
        SafeArrayGetLBound(array, 1, &lower);
        return upper - lower + 1;
    }
    bool Flag(bool value) { return !value; }
    void Throws() { throw std::runtime_error("handler failed"); }
    LONG TagOf(ICounted* counted) { return counted != nullptr ? counted->Tag() : -1; }
    bool HasNames(IDispatch* object)
    {
        DISPID id = 0;
        LPOLESTR names[] = {const_cast<LPOLESTR>(u"Sum")};
        return object != nullptr && SUCCEEDED(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
    }
    double GetScale() { return m_scale; }
    void SetScale(double scale) { m_scale = scale; }
    LONG GetVersion() { return 2; }
    LONG GetCell(LONG index) { return index >= 0 && index < 4 ? m_cells[index] : 0; }
    void SetCell(LONG index, LONG value)
    {
        if (index >= 0 && index < 4)
        {
            m_cells[index] = value;
        }
    }

private:
    double m_scale = 1.0;
    LONG m_cells[4] = {};
};

class ComDispatchTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(S_OK, CCalculator::CreateInstance(&m_calculator)); }

    // Invokes with arguments in declaration order (reversed here, as callers must).
    HRESULT Call(DISPID id, std::vector<CComVariant> arguments, CComVariant& result,
                 UINT* argumentError = nullptr)
    {
        std::vector<CComVariant> reversed(arguments.rbegin(), arguments.rend());
        DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr,
                          static_cast<UINT>(reversed.size()), 0};
        return m_calculator->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                                    nullptr, argumentError);
    }

    CComPtr<IDispatch> m_calculator;
};
} // namespace

TEST(ComDispatchTableTest, DerivesFunctionInformationFromTheSignature)
{
    auto table = CCalculator::DispatchMap();
    const SFuncInfo& sum = *table[0].info;
    EXPECT_EQ(VT_I4, sum.returnType);
    ASSERT_EQ(2, sum.paramCount);
    EXPECT_EQ(VT_I4, sum.paramTypes[0]);
    const SFuncInfo& describe = *table[1].info;
    EXPECT_EQ(VT_BSTR, describe.returnType);
    EXPECT_EQ(VT_BSTR, describe.paramTypes[0]);
    EXPECT_EQ(VT_R8, describe.paramTypes[1]);
    EXPECT_EQ(VT_EMPTY, table[2].info->returnType);
    EXPECT_EQ(VT_BYREF | VT_R8, table[2].info->paramTypes[0]);
    EXPECT_EQ(VT_ARRAY, table[3].info->paramTypes[0]);
    EXPECT_EQ(VT_BOOL, table[4].info->paramTypes[0]);
}

TEST_F(ComDispatchTest, CallsMembersWithConvertedArguments)
{
    CComVariant result;
    ASSERT_EQ(S_OK, Call(1, {CComVariant(std::int32_t{2}), CComVariant(std::int32_t{40})}, result));
    EXPECT_EQ(VT_I4, result.vt);
    EXPECT_EQ(42, result.lVal);

    // Arguments of other scalar types are converted as VariantChangeType does.
    ASSERT_EQ(S_OK, Call(1, {CComVariant(2.6), CComVariant(static_cast<const OLECHAR*>(u"40"))}, result));
    EXPECT_EQ(43, result.lVal);

    ASSERT_EQ(S_OK, Call(2, {CComVariant(static_cast<const OLECHAR*>(u"x")), CComVariant(1.5f)}, result));
    EXPECT_EQ(VT_BSTR, result.vt);
    EXPECT_EQ("x=1.500000", BstrToUtf8(result.bstrVal));

    double value = 9.0;
    ASSERT_EQ(S_OK, Call(3, {CComVariant(&value)}, result));
    EXPECT_EQ(4.5, value) << "a by-reference argument is written through";

    CComVariant array;
    array.vt = VT_ARRAY | VT_I4;
    array.parray = SafeArrayCreateVector(VT_I4, 3, 4);
    ASSERT_EQ(S_OK, Call(4, {array}, result));
    EXPECT_EQ(4, result.lVal);

    ASSERT_EQ(S_OK, Call(5, {CComVariant(std::int32_t{0})}, result));
    EXPECT_EQ(VT_BOOL, result.vt);
    EXPECT_EQ(VARIANT_TRUE, result.boolVal);
}

TEST_F(ComDispatchTest, ReportsWrongCallsPrecisely)
{
    CComVariant result;
    UINT argumentError = 99;
    EXPECT_EQ(DISP_E_BADPARAMCOUNT, Call(1, {CComVariant(std::int32_t{1})}, result));
    EXPECT_EQ(DISP_E_TYPEMISMATCH,
              Call(1, {CComVariant(std::int32_t{1}), CComVariant(static_cast<const OLECHAR*>(u"many"))},
                   result, &argumentError));
    EXPECT_EQ(0u, argumentError) << "the index counts in the reversed array: the last parameter is 0";
    EXPECT_EQ(DISP_E_OVERFLOW,
              Call(1, {CComVariant(1e12), CComVariant(std::int32_t{1})}, result, &argumentError));
    EXPECT_EQ(1u, argumentError);
    std::int32_t wrongReference = 3;
    EXPECT_EQ(DISP_E_TYPEMISMATCH, Call(3, {CComVariant(&wrongReference)}, result));
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, Call(77, {}, result));
    EXPECT_EQ(DISP_E_EXCEPTION, Call(6, {}, result));

    DISPID named = DISPID_PROPERTYPUT;
    CComVariant argument(std::int32_t{1});
    DISPPARAMS params{&argument, &named, 1, 1};
    EXPECT_EQ(DISP_E_NONAMEDARGS,
              m_calculator->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr));
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(DISP_E_UNKNOWNINTERFACE,
              m_calculator->Invoke(1, IUnknown::Iid, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr));
}

TEST_F(ComDispatchTest, FindsMembersByNameWithoutTypeInformation)
{
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"SUM")};
    DISPID id = 0;
    EXPECT_EQ(S_OK, m_calculator->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
    EXPECT_EQ(1, id);
    LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"Product")};
    EXPECT_EQ(DISP_E_UNKNOWNNAME, m_calculator->GetIDsOfNames(IID_NULL, unknown, 1, 0, &id));
    EXPECT_EQ(DISPID_UNKNOWN, id);

    UINT count = 9;
    EXPECT_EQ(S_OK, m_calculator->GetTypeInfoCount(&count));
    EXPECT_EQ(0u, count);
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(E_NOTIMPL, m_calculator->GetTypeInfo(0, 0, &info));
    EXPECT_EQ(nullptr, info);
}

TEST_F(ComDispatchTest, InterfaceArgumentsAreQueriedNotCast)
{
    CComVariant result;
    UINT argumentError = 99;
    CComPtr<IDecoy> decoy = MakeDecoy();
    CDecoy::s_detonated = 0;
    EXPECT_EQ(DISP_E_TYPEMISMATCH,
              Call(7, {CComVariant(static_cast<IUnknown*>(decoy.Get()))}, result, &argumentError));
    EXPECT_EQ(0u, argumentError);
    EXPECT_EQ(0, CDecoy::s_detonated) << "a method of another interface ran";

    CComPtr<ICounted> counted = MakeCounted();
    CComPtr<IUnknown> asUnknown;
    ASSERT_EQ(S_OK, counted.QueryInterface(&asUnknown));
    LONG references = static_cast<LONG>(counted->AddRef()) - 1;
    counted->Release();
    ASSERT_EQ(S_OK, Call(7, {CComVariant(asUnknown.Get())}, result));
    EXPECT_EQ(7, result.lVal);
    counted->AddRef();
    EXPECT_EQ(references, static_cast<LONG>(counted->Release())) << "the queried reference is given back";

    // Through a reference to a variant, and null.
    CComVariant inner(asUnknown.Get());
    ASSERT_EQ(S_OK, Call(7, {CComVariant(static_cast<VARIANT*>(&inner))}, result));
    EXPECT_EQ(7, result.lVal);
    ASSERT_EQ(S_OK, Call(7, {CComVariant(static_cast<IUnknown*>(nullptr))}, result));
    EXPECT_EQ(-1, result.lVal);

    // IDispatch parameters: asked of a VT_UNKNOWN, refused when not there.
    CComPtr<IUnknown> calculator;
    ASSERT_EQ(S_OK, m_calculator.QueryInterface(&calculator));
    ASSERT_EQ(S_OK, Call(8, {CComVariant(calculator.Get())}, result));
    EXPECT_EQ(VARIANT_TRUE, result.boolVal);
    EXPECT_EQ(DISP_E_TYPEMISMATCH, Call(8, {CComVariant(static_cast<IUnknown*>(decoy.Get()))}, result));
    EXPECT_EQ(DISP_E_TYPEMISMATCH, Call(8, {CComVariant(std::int32_t{1})}, result));
}

// Invoke's flags choose between a method, a property get and a property put;
// a put's value comes as the named argument DISPID_PROPERTYPUT.
TEST_F(ComDispatchTest, FlagsChooseMethodsGetsAndPuts)
{
    constexpr WORD kMethod = DISPATCH_METHOD;
    constexpr WORD kGet = DISPATCH_PROPERTYGET;
    constexpr WORD kPut = DISPATCH_PROPERTYPUT;
    constexpr DISPID kNoName = DISPID_UNKNOWN;
    struct SCase
    {
        const char* what;
        DISPID id;
        WORD flags;
        std::vector<CComVariant> arguments; // in declaration order
        DISPID named;                       // names the last argument unless kNoName
        HRESULT expected;
        double value; // the result, read as a double, where one is expected
    };
    const SCase cases[] = {
        {"get", 9, kGet, {}, kNoName, S_OK, 1.0},
        {"put", 9, kPut, {CComVariant(2.5)}, DISPID_PROPERTYPUT, S_OK, 0},
        {"get after put", 9, kGet, {}, kNoName, S_OK, 2.5},
        {"get as a caller that may mean either", 9, kMethod | kGet, {}, kNoName, S_OK, 2.5},
        {"put converts the value", 9, kPut, {CComVariant(std::int32_t{4})}, DISPID_PROPERTYPUT, S_OK, 0},
        {"get the converted value", 9, kGet, {}, kNoName, S_OK, 4.0},
        {"put without the named argument", 9, kPut, {CComVariant(3.0)}, kNoName, DISP_E_PARAMNOTFOUND, 0},
        {"put with another name", 9, kPut, {CComVariant(3.0)}, 5, DISP_E_PARAMNOTFOUND, 0},
        {"put without a value", 9, kPut, {}, kNoName, DISP_E_PARAMNOTFOUND, 0},
        {"put with too many",
         9,
         kPut,
         {CComVariant(1.0), CComVariant(3.0)},
         DISPID_PROPERTYPUT,
         DISP_E_BADPARAMCOUNT,
         0},
        {"get with a named argument", 9, kGet, {CComVariant(3.0)}, 5, DISP_E_NONAMEDARGS, 0},
        {"property as a method", 9, kMethod, {}, kNoName, DISP_E_MEMBERNOTFOUND, 0},
        {"put by reference",
         9,
         DISPATCH_PROPERTYPUTREF,
         {CComVariant(3.0)},
         DISPID_PROPERTYPUT,
         DISP_E_MEMBERNOTFOUND,
         0},
        {"no flags", 9, 0, {}, kNoName, DISP_E_MEMBERNOTFOUND, 0},
        {"method",
         1,
         kMethod,
         {CComVariant(std::int32_t{40}), CComVariant(std::int32_t{2})},
         kNoName,
         S_OK,
         42},
        {"method as a get",
         1,
         kGet,
         {CComVariant(std::int32_t{40}), CComVariant(std::int32_t{2})},
         kNoName,
         DISP_E_MEMBERNOTFOUND,
         0},
        {"method as a put",
         1,
         kPut,
         {CComVariant(std::int32_t{40}), CComVariant(std::int32_t{2})},
         DISPID_PROPERTYPUT,
         DISP_E_MEMBERNOTFOUND,
         0},
        {"read-only property", 10, kGet, {}, kNoName, S_OK, 2},
        {"put to a read-only property",
         10,
         kPut,
         {CComVariant(std::int32_t{3})},
         DISPID_PROPERTYPUT,
         DISP_E_MEMBERNOTFOUND,
         0},
        {"indexed put",
         11,
         kPut,
         {CComVariant(std::int32_t{2}), CComVariant(std::int32_t{9})},
         DISPID_PROPERTYPUT,
         S_OK,
         0},
        {"indexed get", 11, kGet, {CComVariant(std::int32_t{2})}, kNoName, S_OK, 9},
        {"other index", 11, kGet, {CComVariant(std::int32_t{1})}, kNoName, S_OK, 0},
        {"unknown DISPID", 77, kGet, {}, kNoName, DISP_E_MEMBERNOTFOUND, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<CComVariant> reversed(c.arguments.rbegin(), c.arguments.rend());
        DISPID named = c.named;
        DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), c.named == kNoName ? nullptr : &named,
                          static_cast<UINT>(reversed.size()), c.named == kNoName ? 0u : 1u};
        CComVariant result;
        HRESULT hr = m_calculator->Invoke(c.id, IID_NULL, LOCALE_USER_DEFAULT, c.flags, &params, &result,
                                          nullptr, nullptr);
        ASSERT_EQ(c.expected, hr);
        if (SUCCEEDED(hr) && (c.flags & kPut) != 0)
        {
            EXPECT_EQ(VT_EMPTY, result.vt) << "a put has no result";
        }
        else if (SUCCEEDED(hr))
        {
            CComVariant asDouble;
            ASSERT_EQ(S_OK, VariantChangeType(&asDouble, &result, 0, VT_R8));
            EXPECT_EQ(c.value, asDouble.dblVal);
        }
    }

    // A get and a put that share a DISPID share the name too.
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"scale")};
    DISPID id = 0;
    EXPECT_EQ(S_OK, m_calculator->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
    EXPECT_EQ(9, id);
}
