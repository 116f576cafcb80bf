#include "compat/cfb/CfbName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
TEST(CfbNameTest, OrdersByLengthThenByUpperCase)
{
    std::vector<std::u16string> names{u"S10", u"b", u"Properties", u"S2", u"A", u"s1", u"_", u"Z"};
    std::sort(names.begin(), names.end(), CCfbName::Less());
    // '_' (0x5F) sorts after the upper-case letters, though before the lower-case ones.
    EXPECT_EQ(names,
              (std::vector<std::u16string>{u"A", u"b", u"Z", u"_", u"s1", u"S2", u"S10", u"Properties"}));
    EXPECT_EQ(CCfbName::Compare(u"Scan", u"sCAN"), 0);
    EXPECT_EQ(CCfbName::Compare(u"straße", u"STRASSE"), -1); // no expansion: lengths differ
}

TEST(CfbNameTest, UpperCasesLettersBeyondAscii)
{
    const std::vector<std::pair<char16_t, char16_t>> pairs{
        {u'é', u'É'}, {u'ÿ', u'Ÿ'}, {u'ā', u'Ā'}, {u'ł', u'Ł'}, {u'ž', u'Ž'},   {u'ω', u'Ω'}, {u'ς', u'Σ'},
        {u'ά', u'Ά'}, {u'я', u'Я'}, {u'ё', u'Ё'}, {u'ѣ', u'Ѣ'}, {u'ｚ', u'Ｚ'}, {u'µ', u'Μ'}, {u'ı', u'I'}};
    for (const auto& [lower, upper] : pairs)
    {
        EXPECT_EQ(CCfbName::ToUpper(lower), upper) << static_cast<int>(lower);
        EXPECT_EQ(CCfbName::ToUpper(upper), upper) << static_cast<int>(upper);
    }
    for (const char16_t same : {u'ß', u'÷', u'1', u'中', u'Ⅻ'})
    {
        EXPECT_EQ(CCfbName::ToUpper(same), same);
    }
}

TEST(CfbNameTest, ValidNamesHaveOneToThirtyOneAllowedUnits)
{
    EXPECT_TRUE(CCfbName::IsValid(u"Properties"));
    EXPECT_TRUE(CCfbName::IsValid(std::u16string(31, u'x')));
    EXPECT_FALSE(CCfbName::IsValid(std::u16string(32, u'x')));
    EXPECT_FALSE(CCfbName::IsValid(u""));
    for (const char16_t bad : {u'/', u'\\', u':', u'!', u'\0'})
    {
        EXPECT_FALSE(CCfbName::IsValid(std::u16string(u"ab") + bad));
    }
}

TEST(CfbNameTest, ConvertsUtf8BothWaysAndCutsAtWholeCharacters)
{
    std::u16string name;
    ASSERT_TRUE(CCfbName::FromUtf8("Ünïcode Ω 𝄞", name));
    EXPECT_EQ(name, u"Ünïcode Ω 𝄞");
    EXPECT_EQ(CCfbName::ToUtf8(name), "Ünïcode Ω 𝄞");
    EXPECT_EQ(CCfbName::ToUtf8(std::u16string(1, char16_t{0xD800})), "\xEF\xBF\xBD");
    for (const char* malformed : {"\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF5\x80\x80\x80", "a\x80"})
    {
        EXPECT_FALSE(CCfbName::FromUtf8(malformed, name)) << malformed;
    }

    const std::u16string longName = std::u16string(30, u'a') + u"𝄞";
    EXPECT_EQ(CCfbName::Truncate(longName), std::u16string(30, u'a'));
    EXPECT_EQ(CCfbName::Truncate(std::u16string(40, u'b')).size(), 31u);
    EXPECT_EQ(CCfbName::Truncate(u"short"), u"short");
}
} // namespace
