#include "shared/system/Text.h"

#include "shared/system/tests/TestRegistry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace
{
TEST(TextTest, NewTextHasNoBuffer)
{
    CText text;
    EXPECT_EQ(nullptr, text.GetText());
    EXPECT_EQ(0u, text.GetLength());
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_TRUE(text.IsEqual(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(text.IsEqual(""));
}

TEST(TextTest, EmptyTextHasABufferButReadsAsNull)
{
    CText text("");
    EXPECT_EQ(nullptr, text.GetText());
    EXPECT_EQ(0u, text.GetLength());
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_FALSE(text.IsEqual(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(text.IsEqual(""));

    CText other;
    other.SetText("");
    // Each reads the other as null, which only a text without a buffer equals.
    EXPECT_FALSE(text.IsEqual(other));
    EXPECT_TRUE(text.IsEqualNoCase(other));

    text.Empty();
    EXPECT_TRUE(text.IsEqual(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(text.IsEqual(CText()));
}

TEST(TextTest, SetTextCopiesAndCuts)
{
    CText text;
    text.SetText("hello world", 5);
    EXPECT_STREQ("hello", text.GetText());
    text.SetText("abc", 0);
    EXPECT_STREQ("abc", text.GetText());
    text.SetText("xy", 10);
    EXPECT_STREQ("xy", text.GetText());
    // A limit with no room for the terminating zero must not wrap the buffer size round.
    text.SetText("unlimited", SIZE_MAX);
    EXPECT_STREQ("unlimited", text.GetText());

    std::string source = "source";
    text.SetText(source.c_str());
    source[0] = 'S';
    EXPECT_STREQ("source", text.GetText());

    text.SetText(nullptr);
    EXPECT_TRUE(text.IsEqual(static_cast<const char*>(nullptr)));
}

TEST(TextTest, SettingTheTextAlreadyHeldChangesNothingEvenWithAShorterLength)
{
    CText text("hello");
    text.SetText("hello", 2);
    EXPECT_STREQ("hello", text.GetText());
    text.SetText(text.GetText(), 1);
    EXPECT_STREQ("hello", text.GetText());
    text = text.GetText();
    EXPECT_STREQ("hello", text.GetText());
}

TEST(TextTest, AppendJoinsAndIgnoresNullOrEmpty)
{
    CText text;
    text.Append("ab");
    EXPECT_STREQ("ab", text.GetText());
    text.Append(nullptr);
    text.Append("");
    EXPECT_STREQ("ab", text.GetText());
    text.Append("cd");
    EXPECT_STREQ("abcd", text.GetText());
    text.Append(text.GetText());
    EXPECT_STREQ("abcdabcd", text.GetText());

    CText empty("");
    empty.Append("x");
    EXPECT_STREQ("x", empty.GetText());
}

TEST(TextTest, FormatKeepsAtMost2047Characters)
{
    CText text("unchanged");
    text.Format(nullptr);
    EXPECT_STREQ("unchanged", text.GetText());

    text.Format("%d-%s", 7, "x");
    EXPECT_STREQ("7-x", text.GetText());

    const std::string longText(3000, 'z');
    text.Format("%s", longText.c_str());
    EXPECT_EQ(2047u, text.GetLength());
    EXPECT_EQ(longText.substr(0, 2047), text.GetText());

    // The arguments may be this text's own characters.
    text.SetText("me");
    text.Format("%s and %s", text.GetText(), text.GetText());
    EXPECT_STREQ("me and me", text.GetText());
}

TEST(TextTest, FormatWithSizeReportsOverflowAndKeepsWhatFit)
{
    CScopedTestRegistry registry;
    CText text;
    text.FormatWithSize("%s", 16, "abcdefghijklmnopqrst");
    EXPECT_STREQ("abcdefghijklmno", text.GetText());
    const auto handled = registry.Handled();
    ASSERT_EQ(1u, handled.size());
    EXPECT_EQ("Input buffer size 16 not large enough to complete format text", handled[0].message);
    EXPECT_EQ(4, handled[0].severity);
    EXPECT_EQ("Internal.Text", handled[0].topic);
    EXPECT_EQ("CError", handled[0].key);
    EXPECT_EQ("Text", handled[0].file);
}

TEST(TextTest, FormatWithSizeThatFitsReportsNothing)
{
    CScopedTestRegistry registry;
    CText text("unchanged");
    text.FormatWithSize(nullptr, 16);
    EXPECT_STREQ("unchanged", text.GetText());
    text.FormatWithSize("%s", 16, "exactly15chars!");
    EXPECT_STREQ("exactly15chars!", text.GetText());
    EXPECT_TRUE(registry.Handled().empty());
}

// A formatting overflow is not worth an exception: without an error manager it goes unreported.
TEST(TextTest, FormatWithSizeWithoutErrorManagerDoesNotThrow)
{
    CText text;
    EXPECT_NO_THROW(text.FormatWithSize("%s", 16, "abcdefghijklmnopqrst"));
    EXPECT_STREQ("abcdefghijklmno", text.GetText());

    CScopedTestRegistry registryWithoutManager(false);
    EXPECT_NO_THROW(text.FormatWithSize("%d", 3, 12345));
    EXPECT_STREQ("12", text.GetText());
}

TEST(TextTest, ToIntReadsTheLeadingInteger)
{
    struct SCase
    {
        const char* text;
        std::int32_t value;
    };
    const SCase cases[] = {
        {"42abc", 42},
        {"abc", 0},
        {"", 0},
        {"  -17", -17},
        {"+5", 5},
        {"12 34", 12},
        {"2147483647", INT_MAX},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(c.value, CText(c.text).ToInt()) << c.text;
    }
    EXPECT_EQ(0, CText().ToInt());
}

TEST(TextTest, ToUnsignedIntReadsTheLeadingUnsignedInteger)
{
    struct SCase
    {
        const char* text;
        std::uint32_t value;
    };
    const SCase cases[] = {
        {"42abc", 42u},   {"abc", 0u}, {"", 0u}, {"4294967295", UINT_MAX}, {"99999999999", UINT_MAX},
        {"-1", UINT_MAX},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(c.value, CText(c.text).ToUnsignedInt()) << c.text;
    }
    EXPECT_EQ(0u, CText().ToUnsignedInt());
}

TEST(TextTest, GetAtPastTheEndIsZero)
{
    CText text("abc");
    EXPECT_EQ('a', text.GetAt(0));
    EXPECT_EQ('c', text.GetAt(2));
    EXPECT_EQ('\0', text.GetAt(3));
    EXPECT_EQ('\0', text.GetAt(1000));
    EXPECT_EQ('\0', CText().GetAt(0));
}

TEST(TextTest, ComparisonsAreCaseSensitiveExceptNoCase)
{
    CText text("Hello");
    EXPECT_TRUE(text.IsEqual("Hello"));
    EXPECT_FALSE(text.IsEqual("hello"));
    EXPECT_TRUE(text.IsEqualNoCase("hELLO"));
    EXPECT_FALSE(text.IsEqualNoCase("hell"));
    EXPECT_FALSE(text.IsEqualNoCase(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(CText().IsEqualNoCase(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(text.IsEqualNoCase(text));
    EXPECT_TRUE(text.IsEqualNoCase(CText("HELLO")));
    EXPECT_FALSE(text.IsEqualNoCase(CText()));
    EXPECT_TRUE(CText().IsEqualNoCase(CText()));
    EXPECT_TRUE(text.IsEqual(CText("Hello")));
}

TEST(TextTest, CopiesAndAssignmentsTakeTheirOwnBuffer)
{
    CText original("first");
    CText copy(original);
    CText fromInterface(static_cast<const IText&>(original));
    original.SetText("changed");
    EXPECT_STREQ("first", copy.GetText());
    EXPECT_STREQ("first", fromInterface.GetText());

    copy = original;
    EXPECT_STREQ("changed", copy.GetText());
    copy = copy;
    EXPECT_STREQ("changed", copy.GetText());
    copy = "plain";
    EXPECT_STREQ("plain", copy.GetText());
    copy = static_cast<const char*>(nullptr);
    EXPECT_EQ(nullptr, copy.GetText());
    EXPECT_EQ(nullptr, CText(static_cast<const char*>(nullptr)).GetText());
}

// Every operation runs inside a lock object of the text's own making, and gives it back.
class CCountingText : public CText
{
public:
    using CText::CText;
    CTextLocalLock* CreateLocalLock() const override
    {
        ++created;
        return new CCountingLock(live);
    }

    mutable int created = 0;
    mutable int live = 0;

private:
    class CCountingLock : public CTextLocalLock
    {
    public:
        explicit CCountingLock(int& live) : m_live(live) { ++m_live; }
        ~CCountingLock() override { --m_live; }

    private:
        int& m_live;
    };
};

TEST(TextTest, EveryOperationTakesAndReturnsALocalLock)
{
    CCountingText text("abc");
    const auto expectLocked = [&](const char* what, auto operation)
    {
        const int before = text.created;
        operation();
        EXPECT_GT(text.created, before) << what;
        EXPECT_EQ(0, text.live) << what;
    };
    expectLocked("GetText", [&] { (void)text.GetText(); });
    expectLocked("SetText", [&] { text.SetText("def"); });
    expectLocked("SetText n", [&] { text.SetText("ghi", 2); });
    expectLocked("Append", [&] { text.Append("x"); });
    expectLocked("Format", [&] { text.Format("%d", 1); });
    expectLocked("FormatWithSize", [&] { text.FormatWithSize("%d", 8, 1); });
    expectLocked("GetLength", [&] { (void)text.GetLength(); });
    expectLocked("IsEqual", [&] { (void)text.IsEqual("1"); });
    expectLocked("GetAt", [&] { (void)text.GetAt(0); });
    expectLocked("ToInt", [&] { (void)text.ToInt(); });
    expectLocked("Empty", [&] { text.Empty(); });
}
} // namespace
