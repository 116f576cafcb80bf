#include "components/vxmodel/CTea.h"

#include <gtest/gtest.h>

namespace
{

TEST(CTeaTest, MatchesTheStandardCipher)
{
    // Standard TEA with the all-zero key on the all-zero block, computed independently.
    const CTea tea(CTea::Key{0, 0, 0, 0});
    const std::uint32_t zero[2] = {0, 0};
    std::uint32_t out[2];
    tea.Encipher(zero, out);
    EXPECT_EQ(0x41EA3A0Au, out[0]);
    EXPECT_EQ(0x94BAA940u, out[1]);
}

TEST(CTeaTest, DecipherUndoesEncipher)
{
    const std::uint32_t blocks[][2] = {
        {0, 0}, {1, 0}, {0xFFFFFFFFu, 0xFFFFFFFFu}, {0x12345678u, 0x9ABCDEF0u}};
    const CTea keys[] = {CTea(), CTea(CTea::Key{1, 2, 3, 4})};
    for (const CTea& tea : keys)
    {
        for (const auto& block : blocks)
        {
            std::uint32_t enciphered[2];
            std::uint32_t back[2];
            tea.Encipher(block, enciphered);
            tea.Decipher(enciphered, back);
            EXPECT_EQ(block[0], back[0]);
            EXPECT_EQ(block[1], back[1]);
            EXPECT_FALSE(enciphered[0] == block[0] && enciphered[1] == block[1]);
        }
    }
}

} // namespace
