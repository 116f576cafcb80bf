#include "components/vxmodel/CMatrix4.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <numbers>

namespace
{

void ExpectRows(const CMatrix4& m, const float (&rows)[4][4], float tolerance)
{
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_NEAR(m(r, c), rows[r][c], tolerance) << r << "," << c;
        }
    }
}

TEST(CMatrix4Test, FrameFromPoints)
{
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    struct Case
    {
        Vector3f o, p1, p2;
        float rows[4][4];
    };
    const Case cases[] = {
        {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
        {{1, 1, 1}, {1, 3, 1}, {0, 1, 1}, {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {1, 1, 1, 1}}},
        // p2 beside the line o-p1 on the other side turns z over.
        {{0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}},
    };
    for (const Case& c : cases)
    {
        ExpectRows(FrameFromPoints(c.o, c.p1, c.p2), c.rows, 1e-6f);
    }
    // Degenerate points: p1 on o, p2 on the line o-p1, NaN.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [o, p1, p2] : {std::array<Vector3f, 3>{{{5, 5, 5}, {5, 5, 5}, {0, 3, 0}}},
                                    std::array<Vector3f, 3>{{{0, 0, 0}, {1, 0, 0}, {4, 0, 0}}},
                                    std::array<Vector3f, 3>{{{0, 0, 0}, {nan, 0, 0}, {0, 1, 0}}}})
    {
        ExpectRows(FrameFromPoints(o, p1, p2), identity, 0.0f);
    }
}

TEST(CMatrix4Test, MeanFrame)
{
    CMatrix4 a = CMatrix4::Identity();
    a(3, 0) = 2;
    a(3, 2) = 4;
    ExpectRows(MeanFrame(a, a, true), {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {2, 0, 4, 1}}, 1e-6f);
    ExpectRows(MeanFrame(a, a, false), {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, 1e-6f);

    // B turned 90 degrees about y: z axes (0, 0, 1) and (1, 0, 0).
    CMatrix4 b;
    b(0, 2) = -1;
    b(1, 1) = 1;
    b(2, 0) = 1;
    b(3, 3) = 1;
    const CMatrix4 mean = MeanFrame(CMatrix4::Identity(), b, true);
    const float h = std::numbers::sqrt2_v<float> / 2;
    ExpectRows(mean, {{h, 0, -h, 0}, {0, 1, 0, 0}, {h, 0, h, 0}, {0, 0, 0, 1}}, 1e-6f);

    // Opposite z axes: y comes from the y axes, z stays the zero vector.
    CMatrix4 flipped = CMatrix4::Identity();
    flipped(0, 0) = -1;
    flipped(2, 2) = -1;
    const CMatrix4 opposite = MeanFrame(CMatrix4::Identity(), flipped, false);
    EXPECT_EQ(opposite(1, 1), 1.0f);
    EXPECT_EQ(opposite(2, 0), 0.0f);
    EXPECT_EQ(opposite(2, 1), 0.0f);
    EXPECT_EQ(opposite(2, 2), 0.0f);
}

TEST(CMatrix4Test, TransposeFillAndScale)
{
    CMatrix4 m;
    for (int i = 0; i < 16; ++i)
    {
        m(i / 4, i % 4) = static_cast<float>(i);
    }
    CMatrix4 t;
    m.Transpose(t);
    EXPECT_EQ(t(0, 3), 12.0f);
    EXPECT_EQ(t(3, 0), 3.0f);
    CMatrix4 back;
    t.Transpose(back);
    EXPECT_EQ(back, m);
    m.Transpose(m);
    EXPECT_EQ(m, t);

    EXPECT_TRUE(m.Fill(0));
    m *= 5;
    CMatrix4 zero;
    EXPECT_EQ(m, zero);
}

} // namespace
