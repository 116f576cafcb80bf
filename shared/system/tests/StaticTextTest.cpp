#include "shared/system/StaticText.h"

#include "shared/system/tests/ThrowingText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
TEST(StaticTextTest, EmptyTextReadsAsEmptyNotNull)
{
    CStaticText text;
    EXPECT_STREQ("", text.GetText());
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_TRUE(text.IsEqual(""));
    EXPECT_FALSE(text.IsEqual(static_cast<const char*>(nullptr)));
    EXPECT_STREQ("", CStaticText(nullptr).GetText());
}

TEST(StaticTextTest, LongTextIsCutTo2047Characters)
{
    const std::string longText(3000, 'L');
    CStaticText text(longText.c_str());
    EXPECT_EQ(2047u, text.GetLength());
    EXPECT_EQ(longText.substr(0, 2047), text.GetText());

    text.SetText("short");
    text.SetText(longText.c_str(), 5000);
    EXPECT_EQ(2047u, text.GetLength());
    text.SetText(longText.c_str(), 2046);
    EXPECT_EQ(2046u, text.GetLength());
    text.SetText("abcdef", 3);
    EXPECT_STREQ("abc", text.GetText());

    text.Format("%s", longText.c_str());
    EXPECT_EQ(2047u, text.GetLength());
}

TEST(StaticTextTest, AppendStopsAt2047Characters)
{
    CStaticText text(std::string(2000, 'a').c_str());
    text.Append(std::string(100, 'b').c_str());
    EXPECT_EQ(2047u, text.GetLength());
    EXPECT_EQ(std::string(2000, 'a') + std::string(47, 'b'), text.GetText());
    text.Append("more");
    EXPECT_EQ(2047u, text.GetLength());

    CStaticText small("ab");
    small.Append(nullptr);
    small.Append(small.GetText());
    EXPECT_STREQ("abab", small.GetText());
}

TEST(StaticTextTest, OwnCharactersMayBeTheSource)
{
    CStaticText text("prefix-body");
    text.SetText(text.GetText() + 7);
    EXPECT_STREQ("body", text.GetText());
    text.Format("%s+%s", text.GetText(), text.GetText());
    EXPECT_STREQ("body+body", text.GetText());
}

TEST(StaticTextTest, NullFormatAndEmptyMakeTheTextEmpty)
{
    CStaticText text("x");
    text.Format(nullptr);
    EXPECT_TRUE(text.IsEmpty());
    text = "y";
    EXPECT_STREQ("y", text.GetText());
    text.Empty();
    EXPECT_EQ(0u, text.GetLength());
    text = nullptr;
    EXPECT_TRUE(text.IsEmpty());
}

TEST(StaticTextTest, FailingComparisonRaises)
{
    CStaticText text("x");
    CThrowingText unreadable;
    try
    {
        (void)text.IsEqual(unreadable);
        FAIL() << "no error raised";
    }
    catch (CError* error)
    {
        std::unique_ptr<CError> owned(error);
        EXPECT_STREQ("Attempted to compare (==) an IText to a StaticText object", error->GetMessage());
        EXPECT_STREQ("StaticText", error->GetFile());
        ASSERT_NE(nullptr, error->GetInnerError());
    }
}
} // namespace
