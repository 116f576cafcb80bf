#include "shared/datastructures/HashKey.h"
#include "shared/system/Text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace
{
struct STextHashCase
{
    const char* text;
    std::uint32_t hash;
};

TEST(HashKeyTest, TextHashIsLengthPlusPositionWeightedSignedBytes)
{
    const STextHashCase cases[] = {
        {nullptr, 0},
        {"", 0},
        {"a", 1},                       // the first character weighs nothing
        {"abc", 3 + 1 * 'b' + 2 * 'c'}, // 299
        {"xbc", 299},
        {"a\xff\xfe", static_cast<std::uint32_t>(3 + 1 * -1 + 2 * -2)}, // bytes above 127 count as negative
        {"\x01\x80", static_cast<std::uint32_t>(2 - 128)},
    };
    for (const STextHashCase& c : cases)
    {
        EXPECT_EQ(HashTextKey(CText(c.text)), c.hash) << (c.text ? c.text : "(null)");
    }
}

TEST(HashKeyTest, TextHashWrapsAround)
{
    std::string text(70000, '\x7f');
    // sum of i * 127 for i < 70000 overflows 32 bits; the result is its value modulo 2^32.
    std::uint64_t expected = 70000;
    for (std::uint64_t i = 0; i < 70000; ++i)
    {
        expected += i * 127;
    }
    EXPECT_EQ(HashTextKey(CText(text.c_str())), static_cast<std::uint32_t>(expected));
}

TEST(HashKeyTest, IntegerKeysHashToTheirOwnBits)
{
    EXPECT_EQ(HashIntKey(std::int32_t{-1}), 0xFFFFFFFFu);
    EXPECT_EQ(HashIntKey(std::uint32_t{4613}), 4613u);
}

TEST(HashKeyTest, TextEqualityTreatsEveryEmptyTextAsOneKey)
{
    CText withBuffer;
    withBuffer.SetText("");
    const CText stored(withBuffer); // stored keys are copies, and a copy of an empty text has no buffer
    EXPECT_TRUE(TextKeyEqual(stored, CText()));
    EXPECT_TRUE(TextKeyEqual(stored, withBuffer));
    EXPECT_FALSE(TextKeyEqual(stored, CText("a")));
    EXPECT_TRUE(TextKeyEqual(CText("Abc"), CText("Abc")));
    EXPECT_FALSE(TextKeyEqual(CText("Abc"), CText("abc")));
}
} // namespace
