#include "shared/imaging/RectangleT.h"

#include "shared/imaging/RectangleError.h"
#include "shared/imaging/tests/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
using Edges = std::array<int, 4>; // left, top, right, bottom

Edges EdgesOf(const CRectangleT<int>& r)
{
    return {r.GetLeft(), r.GetTop(), r.GetRight(), r.GetBottom()};
}

TEST(RectangleTTest, SetByPointPlacesEachCorner)
{
    struct SCase
    {
        std::int32_t point;
        Edges expected;
    };
    for (const SCase& c :
         {SCase{eRectangleCenter, {8, 8, 13, 13}}, SCase{eRectangleLeftTop, {10, 10, 15, 16}},
          SCase{eRectangleRightTop, {5, 10, 10, 16}}, SCase{eRectangleLeftBottom, {10, 4, 15, 10}},
          SCase{eRectangleRightBottom, {5, 4, 10, 10}}, SCase{9, {1, 2, 3, 4}}})
    {
        CRectangleT<int> r(1, 2, 3, 4);
        r.SetByPoint(c.point, 10, 10, 5, c.point == eRectangleCenter ? 5 : 6);
        EXPECT_EQ(EdgesOf(r), c.expected) << c.point;
    }
}

TEST(RectangleTTest, GetPointAnswersEachCorner)
{
    const CRectangleT<int> r(8, 8, 13, 13);
    struct SCase
    {
        std::int32_t point;
        int x, y;
    };
    for (const SCase& c :
         {SCase{eRectangleCenter, 10, 10}, SCase{eRectangleLeftTop, 8, 8}, SCase{eRectangleRightTop, 13, 8},
          SCase{eRectangleLeftBottom, 8, 13}, SCase{eRectangleRightBottom, 13, 13}, SCase{0, -1, -1}})
    {
        int x = -1, y = -1;
        r.GetPoint(c.point, &x, &y);
        EXPECT_EQ(x, c.x) << c.point;
        EXPECT_EQ(y, c.y) << c.point;
    }
    // Logged, not raised.
    EXPECT_NO_THROW(r.GetPoint(eRectangleCenter, nullptr, nullptr));
    EXPECT_TRUE(r.Contains(8, 13));
    EXPECT_FALSE(r.Contains(14, 10));
}

TEST(RectangleTTest, MoveInsideKeepsTheSize)
{
    const CRectangleT<int> bounds(0, 0, 100, 100);
    struct SCase
    {
        Edges start;
        bool moved;
        Edges expected;
    };
    for (const SCase& c :
         {SCase{{-5, 0, 5, 10}, true, {0, 0, 10, 10}}, SCase{{95, 98, 105, 108}, true, {90, 90, 100, 100}},
          SCase{{10, -20, 30, -10}, true, {10, 0, 30, 10}},
          SCase{{-50, 0, 150, 10}, false, {-50, 0, 150, 10}}, SCase{{0, 0, 10, 101}, false, {0, 0, 10, 101}}})
    {
        CRectangleT<int> r(c.start[0], c.start[1], c.start[2], c.start[3]);
        EXPECT_EQ(r.MoveInside(&bounds), c.moved);
        EXPECT_EQ(EdgesOf(r), c.expected);
    }
    CRectangleT<int> r;
    const auto error = Raised<CError>([&] { r.MoveInside(nullptr); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->GetKey(), "CRectangleError");
    EXPECT_STREQ(error->GetMessage(),
                 "Tried to make sure one rectangle fit inside another in method CRectangleT::MoveInside()");
}
} // namespace
