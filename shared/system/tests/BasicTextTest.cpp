#include "shared/system/BasicText.h"

#include "shared/system/Text.h"
#include "shared/system/tests/ThrowingText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
TEST(BasicTextTest, EmptyTextReadsAsEmptyNotNull)
{
    CBasicText text;
    EXPECT_STREQ("", text.GetText());
    EXPECT_EQ(0u, text.GetLength());
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_TRUE(text.IsEqual(""));
    EXPECT_FALSE(text.IsEqual(static_cast<const char*>(nullptr)));
}

TEST(BasicTextTest, SetTextAppendAndEmpty)
{
    CBasicText text;
    text.SetText("hello world", 5);
    EXPECT_STREQ("hello", text.GetText());
    text.SetText("ab", 10);
    EXPECT_STREQ("ab", text.GetText());
    text.Append("cd");
    text.Append(nullptr);
    EXPECT_STREQ("abcd", text.GetText());
    text.Append(text.GetText());
    EXPECT_STREQ("abcdabcd", text.GetText());
    text.SetText(nullptr);
    EXPECT_TRUE(text.IsEmpty());
    text = "assigned";
    EXPECT_STREQ("assigned", text.GetText());
    text.SetText(nullptr, 4);
    EXPECT_TRUE(text.IsEmpty());
    text.SetText("again");
    text.Empty();
    EXPECT_STREQ("", text.GetText());
}

TEST(BasicTextTest, FormatKeepsAtMost2047CharactersAndNullFormatEmpties)
{
    CBasicText text;
    text.Format("%s", std::string(3000, 'q').c_str());
    EXPECT_EQ(2047u, text.GetLength());
    text.Format("%d/%d", 1, 2);
    EXPECT_STREQ("1/2", text.GetText());
    text.Format(nullptr);
    EXPECT_TRUE(text.IsEmpty());
}

TEST(BasicTextTest, ComparisonIsCaseSensitive)
{
    CBasicText text;
    text.SetText("Name");
    EXPECT_TRUE(text.IsEqual("Name"));
    EXPECT_FALSE(text.IsEqual("name"));
    EXPECT_TRUE(text.IsEqual(CText("Name")));
    EXPECT_FALSE(text.IsEqual(CText("NAME")));
}

TEST(BasicTextTest, FailingComparisonRaisesWithTheCauseInside)
{
    CBasicText text;
    CThrowingText unreadable;
    try
    {
        (void)text.IsEqual(unreadable);
        FAIL() << "no error raised";
    }
    catch (CError* error)
    {
        std::unique_ptr<CError> owned(error);
        EXPECT_STREQ("Attempted to compare (==) an IText to a BasicText object", error->GetMessage());
        EXPECT_STREQ("BasicText", error->GetFile());
        ASSERT_NE(nullptr, error->GetInnerError());
        EXPECT_STREQ("cannot read", error->GetInnerError()->GetMessage());
    }
}
} // namespace
