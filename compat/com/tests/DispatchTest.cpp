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
