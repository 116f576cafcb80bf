// Bands of work on threads: every item once, and the first band's error raised after all ended.
#include "shared/system/ParallelBands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <vector>

TEST(ParallelBandsTest, EveryItemIsWorkedOnceInBandsOfAtLeastTheMinimum)
{
    struct Case
    {
        std::uint32_t count, minimum, threads;
        std::uint32_t bands;
    };
    const Case cases[] = {
        {0, 10, 4, 1}, {9, 10, 4, 1}, {40, 10, 4, 4}, {41, 10, 8, 4}, {1000, 1, 3, 3}, {1000, 0, 3, 3},
    };
    for (const Case& c : cases)
    {
        std::vector<std::atomic<int>> seen(c.count);
        std::atomic<std::uint32_t> bands = 0;
        ParallelBands(c.count, c.minimum, c.threads,
                      [&](std::uint32_t, std::uint32_t first, std::uint32_t last)
                      {
                          ++bands;
                          EXPECT_TRUE(c.count < c.minimum || last - first >= c.minimum);
                          for (std::uint32_t i = first; i < last; ++i)
                          {
                              ++seen[i];
                          }
                      });
        EXPECT_EQ(c.bands, bands.load()) << c.count << " items";
        for (std::uint32_t i = 0; i < c.count; ++i)
        {
            ASSERT_EQ(1, seen[i].load()) << "item " << i << " of " << c.count;
        }
    }
}

TEST(ParallelBandsTest, TheFirstFailingBandsErrorIsRaisedAfterEveryBandEnded)
{
    std::atomic<int> ended = 0;
    try
    {
        ParallelBands(400, 100, 4,
                      [&](std::uint32_t band, std::uint32_t, std::uint32_t)
                      {
                          ++ended;
                          if (band == 1)
                          {
                              throw new CError(nullptr, "band 1");
                          }
                          if (band == 3)
                          {
                              throw std::runtime_error("band 3");
                          }
                      });
        FAIL() << "nothing raised";
    }
    catch (CError* error)
    {
        EXPECT_STREQ("band 1", error->GetMessage());
        delete error;
    }
    EXPECT_EQ(4, ended.load());
}
