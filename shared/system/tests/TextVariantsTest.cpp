// The three texts differ in how they read an empty text and a zero length.

#include "shared/system/BasicText.h"
#include "shared/system/StaticText.h"
#include "shared/system/Text.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
template <class T> class TextVariantsTest : public ::testing::Test
{
};

using Variants = ::testing::Types<CBasicText, CStaticText>;
TYPED_TEST_SUITE(TextVariantsTest, Variants);

TYPED_TEST(TextVariantsTest, ZeroLengthEmptiesTheText)
{
    TypeParam text;
    text.SetText("whole");
    text.SetText("other", 0);
    EXPECT_STREQ("", text.GetText());

    CText plain("whole");
    plain.SetText("other", 0);
    EXPECT_STREQ("other", plain.GetText());
}

TYPED_TEST(TextVariantsTest, EmptyTextIsNotEqualToAnEmptyCText)
{
    TypeParam text;
    text.SetText("");
    EXPECT_FALSE(text.IsEqual(CText()));
    EXPECT_FALSE(text.IsEqual(CText("")));
    EXPECT_TRUE(text.IsEqual(""));

    // The other way round, the empty CText reads them as the empty text, which it does not hold.
    EXPECT_FALSE(CText().IsEqual(text));
    EXPECT_TRUE(CText("").IsEqual(text));
}

TYPED_TEST(TextVariantsTest, WorksThroughTheInterface)
{
    std::unique_ptr<IText> text = std::make_unique<TypeParam>();
    text->SetText("abc");
    text->Append("def");
    EXPECT_EQ(6u, text->GetLength());
    text->Format("%s-%d", "n", 1);
    EXPECT_TRUE(text->IsEqual("n-1"));
    text->Empty();
    EXPECT_TRUE(text->IsEmpty());
    EXPECT_STREQ("", text->GetText());
}
} // namespace
