#include "framework/scan_framework/scanappframework/GridCompaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// '#' a line with samples, '.' an empty one.
std::vector<bool> Empty(const std::string& lines)
{
    std::vector<bool> empty;
    for (const char c : lines)
    {
        empty.push_back(c == '.');
    }
    return empty;
}

TEST(GridCompactionTest, FindsTheSamplingStep)
{
    struct SCase
    {
        const char* columns;
        const char* rows;
        std::int32_t step;
    };
    const SCase cases[] = {
        {"#..#..#", "#..#..#", 3},
        {"##.#..#", "#..#..#", 1},
        {"#.#.#.#", "#.#.#.#", 2},
        {"#...#...#", "#...#...#", 4},
        // Step 4 leaves column 6 between samples, step 3 does not divide the width: step 2.
        {"#...#.#.#", "#.#.#.#.#", 2},
        // The columns would allow 3, the rows only 2: neither fits both.
        {"#..#..#", "#.#.#.#", 1},
        {"#", "#", 1},
        {".#..#", "#..#..#", -1},
        {"#..#.", "#..#..#", -1},
        {"#..#..#", ".#", -1},
        {"", "", -1},
    };
    for (const SCase& test : cases)
    {
        EXPECT_EQ(CGridCompaction::FindStep(Empty(test.columns), Empty(test.rows)), test.step)
            << test.columns << " / " << test.rows;
    }
}

TEST(GridCompactionTest, KeepsEveryStepthLine)
{
    EXPECT_EQ(CGridCompaction::KeptCount(7, 3), 3);
    EXPECT_EQ(CGridCompaction::KeptCount(9, 2), 5);
    EXPECT_EQ(CGridCompaction::KeptCount(5, 1), 5);
}
} // namespace
