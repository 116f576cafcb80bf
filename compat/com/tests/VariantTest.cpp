#include "compat/com/Variant.h"
#include "compat/com/ComVariant.h"
#include "compat/com/SafeArray.h"
#include "compat/com/tests/ComTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(ComVariantTest, ClearAndCopyOwnWhatTheyShould)
{
    CComPtr<ICounted> object = MakeCounted();
    ASSERT_EQ(1, CCounted::s_alive);
    {
        CComVariant held(static_cast<IUnknown*>(object.Get()));
        CComVariant copy = held;
        EXPECT_EQ(VT_UNKNOWN, copy.vt);
        object.Release();
        EXPECT_EQ(1, CCounted::s_alive) << "both variants hold a reference";
    }
    EXPECT_EQ(0, CCounted::s_alive);

    CComVariant text(static_cast<const OLECHAR*>(u"abc"));
    CComVariant textCopy(text);
    EXPECT_NE(text.bstrVal, textCopy.bstrVal);
    EXPECT_EQ(3u, SysStringLen(textCopy.bstrVal));

    CComVariant nullText(static_cast<BSTR>(nullptr));
    EXPECT_EQ(VT_BSTR, nullText.vt);
    EXPECT_EQ(nullptr, nullText.bstrVal);

    // A by-reference variant copies the reference, never the value.
    LONG value = 5;
    CComVariant reference(&value);
    EXPECT_EQ(VT_BYREF | VT_I4, reference.vt);
    CComVariant referenceCopy = reference;
    EXPECT_EQ(&value, referenceCopy.plVal);
}

TEST(ComVariantTest, ClearKeepsTheLastThirtyTwoBitValue)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = 42;
    EXPECT_EQ(S_OK, VariantClear(&value));
    EXPECT_EQ(VT_EMPTY, value.vt);
    EXPECT_EQ(42, value.lVal);
    value.vt = 0x0FFF;
    EXPECT_EQ(DISP_E_BADVARTYPE, VariantClear(&value));
}

TEST(ComVariantTest, ChangesTypesWithRangeChecks)
{
    struct SCase
    {
        CComVariant source;
        VARTYPE type;
        HRESULT expected;
        double value; // read back as a double where it succeeded
    };
    const SCase cases[] = {
        {CComVariant(std::int32_t{7}), VT_R4, S_OK, 7.0},
        {CComVariant(2.5), VT_I4, S_OK, 2.0}, // halves round to even
        {CComVariant(3.5), VT_I4, S_OK, 4.0},
        {CComVariant(-2.5f), VT_I2, S_OK, -2.0},
        {CComVariant(std::int32_t{40000}), VT_I2, DISP_E_OVERFLOW, 0},
        {CComVariant(std::int32_t{-1}), VT_UI4, DISP_E_OVERFLOW, 0},
        {CComVariant(1e300), VT_R4, DISP_E_OVERFLOW, 0},
        {CComVariant(5e9), VT_I4, DISP_E_OVERFLOW, 0},
        {CComVariant(true), VT_I4, S_OK, -1.0},
        {CComVariant(std::int32_t{0}), VT_BOOL, S_OK, 0.0},
        {CComVariant(static_cast<const OLECHAR*>(u"123")), VT_I4, S_OK, 123.0},
        {CComVariant(static_cast<const OLECHAR*>(u" -0.25")), VT_R8, S_OK, -0.25},
        {CComVariant(static_cast<const OLECHAR*>(u"12abc")), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {CComVariant(), VT_I4, S_OK, 0.0},
    };
    for (const SCase& c : cases)
    {
        CComVariant target;
        HRESULT hr = VariantChangeType(&target, &c.source, 0, c.type);
        EXPECT_EQ(c.expected, hr) << "source type " << c.source.vt << " to " << c.type;
        if (SUCCEEDED(hr))
        {
            ASSERT_EQ(c.type, target.vt);
            CComVariant asDouble;
            ASSERT_EQ(S_OK, VariantChangeType(&asDouble, &target, 0, VT_R8));
            EXPECT_DOUBLE_EQ(c.value, asDouble.dblVal);
        }
    }

    CComVariant number(std::int32_t{1024});
    CComVariant text;
    ASSERT_EQ(S_OK, VariantChangeType(&text, &number, 0, VT_BSTR));
    EXPECT_EQ("1024", BstrToUtf8(text.bstrVal));

    // In place, and from a reference.
    double stored = 2.0;
    CComVariant reference(&stored);
    ASSERT_EQ(S_OK, VariantChangeType(&reference, &reference, 0, VT_I4));
    EXPECT_EQ(VT_I4, reference.vt);
    EXPECT_EQ(2, reference.lVal);

    CComVariant unknown(static_cast<IUnknown*>(nullptr));
    EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&text, &unknown, 0, VT_I4));
}

// Conversions to and from text and booleans as COM clients expect them.
TEST(ComVariantTest, ConvertsTextAndBooleansAsClientsExpect)
{
    const CComVariant empty;
    const CComVariant yes(true);
    const CComVariant no(false);
    auto text = [](const char16_t* value) { return CComVariant(static_cast<const OLECHAR*>(value)); };
    struct SCase
    {
        CComVariant source;
        USHORT flags;
        VARTYPE type;
        HRESULT expected;
        const char* text;     // the result for VT_BSTR
        VARIANT_BOOL boolean; // the result for VT_BOOL
    };
    const SCase cases[] = {
        {empty, 0, VT_BSTR, S_OK, "", 0},
        {empty, VARIANT_ALPHABOOL, VT_BSTR, S_OK, "", 0},
        {empty, 0, VT_BOOL, S_OK, nullptr, VARIANT_FALSE},
        {yes, 0, VT_BSTR, S_OK, "-1", 0},
        {no, 0, VT_BSTR, S_OK, "0", 0},
        {yes, VARIANT_ALPHABOOL, VT_BSTR, S_OK, "True", 0},
        {no, VARIANT_ALPHABOOL, VT_BSTR, S_OK, "False", 0},
        {yes, VARIANT_LOCALBOOL, VT_BSTR, S_OK, "True", 0},
        {yes, VARIANT_NOVALUEPROP, VT_BSTR, S_OK, "-1", 0},
        {yes, VARIANT_NOVALUEPROP | VARIANT_ALPHABOOL, VT_BSTR, S_OK, "True", 0},
        {CComVariant(std::int32_t{-1}), VARIANT_ALPHABOOL, VT_BSTR, S_OK, "-1", 0},
        {text(u"True"), 0, VT_BOOL, S_OK, nullptr, VARIANT_TRUE},
        {text(u"true"), 0, VT_BOOL, S_OK, nullptr, VARIANT_TRUE},
        {text(u"FALSE"), 0, VT_BOOL, S_OK, nullptr, VARIANT_FALSE},
        {text(u" tRuE "), 0, VT_BOOL, S_OK, nullptr, VARIANT_TRUE},
        {text(u"-1"), 0, VT_BOOL, S_OK, nullptr, VARIANT_TRUE},
        {text(u"0"), 0, VT_BOOL, S_OK, nullptr, VARIANT_FALSE},
        {text(u"2"), 0, VT_BOOL, S_OK, nullptr, VARIANT_TRUE},
        {text(u"0.5"), 0, VT_BOOL, S_OK, nullptr, VARIANT_TRUE},
        {text(u"yes"), 0, VT_BOOL, DISP_E_TYPEMISMATCH, nullptr, 0},
        {text(u""), 0, VT_BOOL, DISP_E_TYPEMISMATCH, nullptr, 0},
        {text(u"True"), 0, VT_I4, DISP_E_TYPEMISMATCH, nullptr, 0},
        {CComVariant(static_cast<IUnknown*>(nullptr)), VARIANT_NOVALUEPROP, VT_BSTR, DISP_E_TYPEMISMATCH,
         nullptr, 0},
    };
    for (const SCase& c : cases)
    {
        CComVariant target;
        HRESULT hr = VariantChangeType(&target, &c.source, c.flags, c.type);
        std::string from = c.source.vt == VT_BSTR ? "\"" + BstrToUtf8(c.source.bstrVal) + "\"" : "";
        SCOPED_TRACE("source type " + std::to_string(c.source.vt) + " " + from + ", flags " +
                     std::to_string(c.flags) + ", to " + std::to_string(c.type));
        ASSERT_EQ(c.expected, hr);
        if (FAILED(hr))
        {
            continue;
        }
        ASSERT_EQ(c.type, target.vt);
        if (c.type == VT_BSTR)
        {
            EXPECT_NE(nullptr, target.bstrVal) << "a real, empty text";
            EXPECT_EQ(c.text, BstrToUtf8(target.bstrVal));
        }
        else
        {
            EXPECT_EQ(c.boolean, target.boolVal);
        }
    }
}

TEST(ComVariantTest, CopyIndFollowsOneReference)
{
    BSTR text = SysAllocString(u"inner");
    VARIANT inner;
    VariantInit(&inner);
    inner.vt = VT_BSTR;
    inner.bstrVal = text;
    CComVariant outer(&inner);
    EXPECT_EQ(VT_BYREF | VT_VARIANT, outer.vt);
    CComVariant copy;
    ASSERT_EQ(S_OK, VariantCopyInd(&copy, &outer));
    EXPECT_EQ(VT_BSTR, copy.vt);
    EXPECT_NE(text, copy.bstrVal);
    EXPECT_EQ("inner", BstrToUtf8(copy.bstrVal));
    VariantClear(&inner);
}

TEST(ComVariantTest, ArraysAreCopiedAndFreedWithTheVariant)
{
    CComVariant holder;
    holder.vt = VT_ARRAY | VT_BSTR;
    holder.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
    ASSERT_NE(nullptr, holder.parray);
    LONG index = 1;
    BSTR text = SysAllocString(u"second");
    ASSERT_EQ(S_OK, SafeArrayPutElement(holder.parray, &index, text));
    SysFreeString(text);

    CComVariant copy = holder;
    ASSERT_NE(holder.parray, copy.parray);
    BSTR read = nullptr;
    ASSERT_EQ(S_OK, SafeArrayGetElement(copy.parray, &index, &read));
    EXPECT_EQ("second", BstrToUtf8(read));
    SysFreeString(read);
}
