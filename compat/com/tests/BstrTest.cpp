#include "compat/com/Bstr.h"
#include "compat/com/ComBstr.h"

#include <cstring>
#include <gtest/gtest.h>

TEST(ComBstrTest, KeepsLengthPrefixAndTerminator)
{
    BSTR text = SysAllocString(u"abc");
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(3u, SysStringLen(text));
    EXPECT_EQ(6u, SysStringByteLen(text));
    std::uint32_t prefix = 0;
    std::memcpy(&prefix, reinterpret_cast<char*>(text) - 4, 4);
    EXPECT_EQ(6u, prefix);
    EXPECT_EQ(0, text[3]);
    SysFreeString(text);

    const OLECHAR withNul[] = {u'a', 0, u'b'};
    BSTR embedded = SysAllocStringLen(withNul, 3);
    EXPECT_EQ(3u, SysStringLen(embedded));
    EXPECT_EQ(u'b', embedded[2]);
    SysFreeString(embedded);

    BSTR odd = SysAllocStringByteLen("xyz", 3);
    EXPECT_EQ(3u, SysStringByteLen(odd));
    EXPECT_EQ(1u, SysStringLen(odd));
    EXPECT_EQ(0, reinterpret_cast<char*>(odd)[3]);
    SysFreeString(odd);
}

TEST(ComBstrTest, NullIsTheEmptyText)
{
    EXPECT_EQ(nullptr, SysAllocString(nullptr));
    EXPECT_EQ(0u, SysStringLen(nullptr));
    EXPECT_EQ(0u, SysStringByteLen(nullptr));
    SysFreeString(nullptr);
    EXPECT_EQ("", BstrToUtf8(nullptr));
    BSTR empty = SysAllocString(u"");
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, SysStringLen(empty));
    SysFreeString(empty);
}

TEST(ComBstrTest, ReallocatesFromItsOwnText)
{
    BSTR text = SysAllocString(u"hello world");
    ASSERT_EQ(1, SysReAllocStringLen(&text, text + 6, 5));
    EXPECT_EQ(std::u16string(u"world"), std::u16string(text, SysStringLen(text)));
    ASSERT_EQ(1, SysReAllocString(&text, u"x"));
    EXPECT_EQ(1u, SysStringLen(text));
    SysFreeString(text);
}

TEST(ComBstrTest, ConvertsBetweenUtf8AndUtf16)
{
    struct SCase
    {
        const char* utf8;
        std::u16string utf16;
    } cases[] = {
        {"", u""},
        {"Scan001", u"Scan001"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         u"Grüße"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(c.utf16, Utf8ToUtf16(c.utf8)) << c.utf8;
        EXPECT_EQ(c.utf8, Utf16ToUtf8(c.utf16)) << c.utf8;
    }
    // Broken input becomes U+FFFD, never a crash or a lost neighbour.
    EXPECT_EQ(u"a\uFFFDb", Utf8ToUtf16("a\xFF"
                                       "b"));
    EXPECT_EQ(u"\uFFFD", Utf8ToUtf16("\xE2\x82"));
    EXPECT_EQ(u"\uFFFD\uFFFD", Utf8ToUtf16("\xC0\xAF")); // overlong '/'
    EXPECT_EQ("\xEF\xBF\xBD"
              "x",
              Utf16ToUtf8(std::u16string(u"\xD800x")));
}

TEST(ComBstrTest, OwningWrapperFreesAndCopies)
{
    CComBSTR text = CComBSTR::FromUtf8("model");
    CComBSTR copy = text;
    EXPECT_NE(static_cast<BSTR>(text), static_cast<BSTR>(copy));
    EXPECT_EQ("model", copy.ToUtf8());
    CComBSTR moved = std::move(copy);
    EXPECT_EQ(nullptr, static_cast<BSTR>(copy));
    BSTR* slot = &moved;
    EXPECT_EQ(nullptr, *slot) << "taking the address empties the wrapper first";
    *slot = SysAllocString(u"filled");
    EXPECT_EQ(6u, moved.Length());
}
