#include "framework/scan_framework/scanappframework/BoundaryTracer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// An edge-count matrix drawn as text: '1' a boundary cell, '2' a cell inside the data, '.' none.
CBoundaryTracer Draw(const std::vector<std::string>& rows)
{
    std::vector<std::int32_t> edges;
    for (const std::string& row : rows)
    {
        for (const char c : row)
        {
            edges.push_back(c == '.' ? 0 : c - '0');
        }
    }
    return CBoundaryTracer(edges, static_cast<std::int32_t>(rows.empty() ? 0 : rows[0].size()),
                           static_cast<std::int32_t>(rows.size()));
}

std::vector<std::pair<int, int>> Cells(const CMatrixContour& contour)
{
    std::vector<std::pair<int, int>> cells;
    for (const CMatrixContourStep& step : contour.steps)
    {
        EXPECT_EQ(step.z, 0);
        cells.emplace_back(step.x, step.y);
    }
    return cells;
}

TEST(BoundaryTracerTest, FollowsTheRingOfAFullGridDownTheLeftColumnFirst)
{
    CBoundaryTracer tracer = Draw({"11111", "12221", "12221", "12221", "11111"});
    std::vector<CMatrixContour> contours;
    ASSERT_TRUE(tracer.Trace(contours));
    ASSERT_EQ(contours.size(), 1u);
    EXPECT_EQ(contours[0].flag, 1);
    const std::vector<std::pair<int, int>> ring = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 4},
                                                   {2, 4}, {3, 4}, {4, 4}, {4, 3}, {4, 2}, {4, 1},
                                                   {4, 0}, {3, 0}, {2, 0}, {1, 0}};
    EXPECT_EQ(Cells(contours[0]), ring);
}

TEST(BoundaryTracerTest, ReversesAnOutlineWhoseStartHasDataOnItsLeft)
{
    CBoundaryTracer tracer = Draw({"2111", "2121", "2111"});
    std::vector<CMatrixContour> contours;
    ASSERT_TRUE(tracer.Trace(contours));
    ASSERT_EQ(contours.size(), 1u);
    const std::vector<std::pair<int, int>> ring = {{2, 0}, {3, 0}, {3, 1}, {3, 2},
                                                   {2, 2}, {1, 2}, {1, 1}, {1, 0}};
    EXPECT_EQ(Cells(contours[0]), ring);
}

TEST(BoundaryTracerTest, KeepsOnlyWalksThatCloseAndTheOutlinesOfSeveralIslands)
{
    struct SCase
    {
        const char* name;
        std::vector<std::string> rows;
        std::size_t contours;
    };
    const SCase cases[] = {
        {"isolated cell", {"...", ".1.", "..."}, 0},
        {"open line", {".....", ".111.", "....."}, 0},
        {"two islands", {"111.111", "1.1.1.1", "111.111"}, 2},
        {"no boundary", {"22", "22"}, 0},
    };
    for (const SCase& test : cases)
    {
        CBoundaryTracer tracer = Draw(test.rows);
        std::vector<CMatrixContour> contours(3);
        EXPECT_TRUE(tracer.Trace(contours)) << test.name;
        EXPECT_EQ(contours.size(), test.contours) << test.name;
    }
}

TEST(BoundaryTracerTest, FailsOnAnEmptyMatrixAndOnAWalkLongerThanTheGrid)
{
    struct SCase
    {
        const char* name;
        std::vector<std::string> rows;
        bool listKept;
    };
    const SCase cases[] = {
        {"empty", {}, true},
        // The walk circles the right-hand loop without ever turning back to its start.
        {"endless walk", {"1111", "...1", "1..1", "1111"}, false},
    };
    for (const SCase& test : cases)
    {
        CBoundaryTracer tracer = Draw(test.rows);
        std::vector<CMatrixContour> contours(2);
        EXPECT_FALSE(tracer.Trace(contours)) << test.name;
        if (test.listKept)
        {
            EXPECT_EQ(contours.size(), 2u) << test.name << ": the caller's list is left alone";
        }
    }
}
} // namespace
