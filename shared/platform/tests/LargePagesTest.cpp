#include "shared/platform/LargePages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
// The vector ends up with exactly the new values whatever it held before: growing past its storage,
// shrinking within it, and sizes on either side of a large page.
TEST(LargePagesTest, AssignGivesExactlyTheNewValues)
{
    struct SCase
    {
        std::size_t before;
        std::size_t after;
    };
    const SCase cases[] = {{0, 3}, {0, 3u << 20}, {5u << 20, 1u << 20}, {1u << 20, 5u << 20}, {7, 0}};
    for (const SCase& c : cases)
    {
        std::vector<std::int32_t> values(c.before, -1);
        LargePages::Assign(values, c.after, std::int32_t{42});
        ASSERT_EQ(values.size(), c.after) << c.before << " -> " << c.after;
        EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](std::int32_t v) { return v == 42; }))
            << c.before << " -> " << c.after;
    }
}

// A hint never disturbs the buffer: odd starts and ends, a buffer below a large page, and null.
TEST(LargePagesTest, AdviceLeavesTheBufferAsItWas)
{
    std::vector<std::uint8_t> buffer(9u << 20);
    for (std::size_t i = 0; i < buffer.size(); i += 4093)
    {
        buffer[i] = static_cast<std::uint8_t>(i);
    }
    const std::vector<std::uint8_t> copy = buffer;
    LargePages::Advise(buffer.data() + 3, buffer.size() - 5);
    LargePages::Advise(buffer.data() + 1, 4096);
    LargePages::Advise(nullptr, buffer.size());
    EXPECT_EQ(buffer, copy);
}
} // namespace
