#include "shared/system/StringVector.h"

#include "framework/ui_framework/RefPtr.h"
#include "shared/system/ValidatePointer.h"
#include "shared/system/tests/RaisedError.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace
{
class StringVectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* text : {"zero", "one", "two"})
        {
            strings->Add(text);
        }
    }
    CRefPtr<CStringVector> strings = new CStringVector();
};

TEST_F(StringVectorTest, KeepsCopiesInTheOrderAdded)
{
    std::string source = "three";
    strings->Add(source.c_str());
    source = "changed";
    ASSERT_EQ(4, strings->GetCount());
    EXPECT_STREQ("zero", strings->Get(0));
    EXPECT_STREQ("two", strings->Get(2));
    EXPECT_STREQ("three", strings->Get(3));
    strings->Add("");
    EXPECT_STREQ("", strings->Get(4));
    EXPECT_EQ(1, strings->GetRefCount());
}

TEST_F(StringVectorTest, RemoveMovesLaterStringsDown)
{
    strings->Remove(1);
    ASSERT_EQ(2, strings->GetCount());
    EXPECT_STREQ("zero", strings->Get(0));
    EXPECT_STREQ("two", strings->Get(1));
    strings->RemoveAll();
    EXPECT_EQ(0, strings->GetCount());
    strings->Add("again");
    EXPECT_STREQ("again", strings->Get(0));
}

TEST_F(StringVectorTest, GetOutsideTheRangeRaises)
{
    for (std::int32_t index : {3, -1})
    {
        auto error = Raised<CStringVectorError>([&] { (void)strings->Get(index); });
        ASSERT_TRUE(error) << index;
        EXPECT_EQ("Getting stringat aindex " + std::to_string(index) +
                      " of a CStringVector An unknown (...) error occurred.",
                  error->GetMessage());
        EXPECT_STREQ("CStringVectorError", error->GetKey());
        EXPECT_STREQ("StringVector", error->GetFile());
    }
}

TEST_F(StringVectorTest, RemoveOutsideTheRangeRaisesAndKeepsTheStrings)
{
    for (std::int32_t index : {3, -1})
    {
        auto error = Raised<CStringVectorError>([&] { strings->Remove(index); });
        ASSERT_TRUE(error) << index;
        EXPECT_EQ("Removing string at index " + std::to_string(index) + " of a CStringVector",
                  std::string(error->GetMessage()));
        EXPECT_STREQ("StringVector", error->GetFile());
    }
    EXPECT_EQ(3, strings->GetCount());
}

TEST_F(StringVectorTest, AddingNullRaisesNullPointerErrorAndAddsNothing)
{
    auto error = Raised<CNullPointerError>([&] { strings->Add(nullptr); });
    ASSERT_TRUE(error);
    EXPECT_STREQ("CNullPointerError", error->GetKey());
    EXPECT_EQ(3, strings->GetCount());
}
} // namespace
