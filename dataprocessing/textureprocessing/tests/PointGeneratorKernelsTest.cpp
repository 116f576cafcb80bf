#include "dataprocessing/textureprocessing/PointGeneratorKernels.h"

#include "dataprocessing/textureprocessing/tests/LaserScene.h"
#include "shared/system/Error.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace PointGeneratorKernels;
using namespace lasertest;

namespace
{
std::string CaughtMessage(void (*run)())
{
    try
    {
        run();
    }
    catch (CError* error)
    {
        std::unique_ptr<CError> owned(error);
        return error->GetMessage();
    }
    return {};
}

struct SMergeCase
{
    float values[4];
    float expected;
};

TEST(PointGeneratorMerge, FourLasersTakeTheLargestAgreeingGroupFirstInPlaneOrder)
{
    const SMergeCase cases[] = {
        {{10.00f, 10.05f, 0.0f, 0.0f}, (10.00f + 10.05f) / 2.0f},
        {{10.0f, 10.3f, 0.0f, 0.0f}, 0.0f},
        {{0.0f, 0.0f, 9.5f, 0.0f}, 9.5f},
        // No triple agrees: the first agreeing pair.
        {{10.0f, 10.05f, 10.3f, 10.32f}, (10.0f + 10.05f) / 2.0f},
        {{10.0f, 10.02f, 10.04f, 10.06f}, (10.0f + 10.02f + 10.04f + 10.06f) / 4.0f},
        // (0, 1, 2) fails on d02; (0, 1, 3) agrees.
        {{10.0f, 10.06f, 10.12f, 10.04f}, (10.0f + 10.06f + 10.04f) / 3.0f},
        {{10.0f, 0.0f, 10.05f, 10.08f}, (10.0f + 10.05f + 10.08f) / 3.0f},
        // Three values without a common group: the first agreeing pair is (0, 2).
        {{10.0f, 10.5f, 10.06f, 0.0f}, (10.0f + 10.06f) / 2.0f},
        {{10.0f, 11.0f, 12.0f, 0.0f}, 0.0f},
        {{0.0f, 0.0f, 0.0f, 0.0f}, 0.0f},
        // At or below the smallest depth counts as missing.
        {{1e-8f, 9.5f, -3.0f, 0.0f}, 9.5f},
    };
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ(MergeFour(c.values, 0.1f), c.expected)
            << c.values[0] << " " << c.values[1] << " " << c.values[2] << " " << c.values[3];
    }
}

TEST(PointGeneratorMerge, OtherLaserCountsAverageTheirNonZeroValues)
{
    std::vector<float> a = {10.0f, 0.0f, 0.0f, 4.0f};
    std::vector<float> b = {12.0f, 0.0f, 7.0f, 0.0f};
    std::vector<float> c = {14.0f, 0.0f, 0.0f, 0.0f};
    float* planes[] = {a.data(), b.data(), c.data()};
    MergePlanes(planes, 3, a.size(), 0.1f);
    EXPECT_EQ(a, (std::vector<float>{12.0f, 0.0f, 7.0f, 4.0f}));

    // Four planes use the cross-check, which rejects what the mean would accept.
    std::vector<float> p0 = {10.0f}, p1 = {11.0f}, p2 = {0.0f}, p3 = {0.0f};
    float* four[] = {p0.data(), p1.data(), p2.data(), p3.data()};
    MergePlanes(four, 4, 1, 0.1f);
    EXPECT_EQ(p0[0], 0.0f);
}

TEST(PointGeneratorTolerance, DerivedFromTheDepthRangeAndTheCoarserScale)
{
    EXPECT_NEAR(DefaultTolerance(0.0f, 24.0f, 2, 2), 0.0685714f, 1e-7);
    EXPECT_NEAR(DefaultTolerance(20.0f, 30.0f, 3, 2), 3 * 0.02f * 25.0f / 3.0f, 1e-7);
    EXPECT_NEAR(DefaultTolerance(0.0f, 24.0f, 1, 1), 0.02f * 12.0f / 7.0f, 1e-7);
}

TEST(PointGeneratorSpikes, AnIsolatedValueBetweenAgreeingNeighboursBecomesTheirMean)
{
    const float tolerance = SpikeTolerance(7.0);
    EXPECT_FLOAT_EQ(tolerance, 0.005f);
    struct SCase
    {
        std::vector<float> in;
        std::vector<float> out;
    };
    const SCase cases[] = {
        {{10.000f, 12.0f, 10.002f}, {10.000f, 10.001f, 10.002f}},
        // The neighbours differ by more than the tolerance.
        {{10.00f, 12.0f, 10.01f}, {10.00f, 12.0f, 10.01f}},
        // Within the tolerance of the neighbours: kept.
        {{10.000f, 10.006f, 10.002f}, {10.000f, 10.006f, 10.002f}},
        // A missing neighbour.
        {{0.0f, 12.0f, 10.0f}, {0.0f, 12.0f, 10.0f}},
        // The left neighbour is the value already mended.
        {{10.0f, 3.0f, 10.0f, 10.0f}, {10.0f, 10.0f, 10.0f, 10.0f}},
    };
    for (const auto& c : cases)
    {
        std::vector<float> values = c.in;
        RemoveSpikes(values.data(), values.size(), tolerance);
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            EXPECT_FLOAT_EQ(values[i], c.out[i]) << "index " << i << " of case starting " << c.in[0];
        }
    }
}

TEST(PointGeneratorBorders, OuterRowsRepeatTheirInnerNeighbours)
{
    std::vector<float> plane = {1, 1, 2, 2, 3, 3, 4, 4};
    CopyBorderRows(plane.data(), 2, 4);
    EXPECT_EQ(plane, (std::vector<float>{2, 2, 2, 2, 3, 3, 3, 3}));
    std::vector<float> single = {5, 6};
    CopyBorderRows(single.data(), 2, 1);
    EXPECT_EQ(single, (std::vector<float>{5, 6}));
}

TEST(PointGeneratorEqualisation, PlanesDifferingInScaleMeetAtTheirGeometricMean)
{
    std::vector<float> a(50), b(50);
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        a[i] = 8.0f + 0.1f * static_cast<float>(i);
        b[i] = a[i] * 1.005f;
    }
    a[3] = 0.0f; // a pixel only one laser saw stays out of the ratio
    b[3] = 50.0f;
    float* planes[] = {a.data(), b.data()};
    const std::vector<double> ratios = NeighbourRatios(planes, 2, a.size());
    ASSERT_EQ(ratios.size(), 1u);
    EXPECT_NEAR(ratios[0], 1.005, 1e-6);
    ApplyScales(planes, 2, a.size(), ratios);
    const double mean = std::sqrt(1.005);
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (i == 3)
        {
            continue;
        }
        EXPECT_NEAR(a[i], (8.0 + 0.1 * static_cast<double>(i)) * mean, 1e-4) << i;
        EXPECT_NEAR(b[i], a[i], 1e-4) << i;
    }
}

TEST(PointGeneratorEqualisation, SkippedOnlyWhenMuchEvidenceMostlyDisagrees)
{
    struct SCase
    {
        int good;
        int outliers;
        bool equalised;
    };
    const SCase cases[] = {{1100, 550, true}, {1100, 551, false}, {1000, 900, true}, {1001, 501, false}};
    for (const auto& c : cases)
    {
        std::vector<float> a(static_cast<std::size_t>(c.good + c.outliers), 10.0f);
        std::vector<float> b(a.size(), 10.2f);
        std::fill(b.begin(), b.begin() + c.good, 10.0f);
        const float* planes[] = {a.data(), b.data()};
        EXPECT_EQ(NeighbourRatios(planes, 2, a.size()).empty(), !c.equalised) << c.good << "/" << c.outliers;
    }
}

struct SMappingCase
{
    std::int32_t scaleX, scaleY;
    bool fullResolution;
    std::int32_t region[4];
    std::int32_t row, column;
    std::int64_t calibRow, calibColumn;
};

TEST(PointGeneratorMapping, PixelsFindTheirRaysForEveryImagingMode)
{
    const SMappingCase cases[] = {
        {1, 1, true, {10, 20, 0, 0}, 3, 4, 23, 14},
        {1, 1, false, {10, 20, 0, 0}, 3, 4, 26, 19},
        // (2, 2): heights that are a multiple of 4 start two rows down; odd rows and columns step back.
        {2, 2, true, {10, 20, 0, 28}, 3, 5, 20 + 2 + 6 - 1, 10 + 10 - 1},
        {2, 2, true, {10, 20, 0, 30}, 2, 4, 20 + 4, 10 + 8},
        {2, 2, false, {10, 20, 0, 28}, 3, 5, 20 + 2 + 12, 10 + 1 + 20},
        {3, 2, true, {10, 20, 0, 28}, 3, 5, 20 + 2 + 6 - 1, 10 + 1 + 15},
        {3, 2, false, {10, 20, 0, 30}, 3, 5, 20 + 12, 10 + 1 + 30},
    };
    for (const auto& c : cases)
    {
        const SPixelMapping m = MakePixelMapping(c.scaleX, c.scaleY, c.fullResolution, c.region, 1000);
        EXPECT_EQ(RayIndex(m, c.row, c.column), 1000 * c.calibRow + c.calibColumn)
            << c.scaleX << "x" << c.scaleY << " full " << c.fullResolution << " height " << c.region[3];
    }
}

TEST(PointGeneratorMapping, UnknownScalingIsRefusedAndRegionsMustFitTheCalibration)
{
    EXPECT_EQ(CaughtMessage(
                  []
                  {
                      const std::int32_t region[4] = {0, 0, 4, 6};
                      MakePixelMapping(2, 3, true, region, 100);
                  }),
              "Scaling factors 2 and 3 do not correspond to known imaging modes");

    const std::int32_t region[4] = {10, 20, 110, 70};
    const SPixelMapping m = MakePixelMapping(1, 1, true, region, 110);
    EXPECT_TRUE(MappingFits(m, 100, 50, 70));
    EXPECT_FALSE(MappingFits(m, 101, 50, 70));
    EXPECT_FALSE(MappingFits(m, 100, 51, 70));
    const std::int32_t before[4] = {-1, 0, 99, 50};
    EXPECT_FALSE(MappingFits(MakePixelMapping(1, 1, true, before, 110), 100, 50, 70));
}

TEST(PointGeneratorPositions, DistinctValidPositionsInOrder)
{
    const std::int32_t plane[] = {INT_MAX, 5, 5, 3, INT_MAX, 5, -2};
    std::set<std::int32_t> positions = {7};
    GatherPositions(plane, std::size(plane), positions);
    EXPECT_EQ(positions, (std::set<std::int32_t>{-2, 3, 5, 7}));
}

TEST(PointGeneratorDepth, TheDepthAlongARayEndsOnTheTurnedLaserPlane)
{
    const CMatrix4x4 laserToCamera =
        MatrixArray(Pose(Eigen::Vector3d(0.3, 1.0, 0.2), 0.35, Eigen::Vector3d(-4.0, 1.0, 2.0)));
    const CVector4 dirA = {0.0, 1.0, 0.0, 0.0};
    const CVector4 dirB = {std::cos(1.7), 0.0, std::sin(1.7), 0.0};
    const CVector4 point = {1.5, -0.25, 0.0, 1.0};
    for (const double angle : {0.0, 0.2, -0.4})
    {
        CVector4 normal;
        double distance = 0.0;
        TurnedPlane(laserToCamera, dirA, dirB, point, angle, normal, distance);

        // The plane as the scene has it: L, then the pan turn about the y axis (x' = x cos θ − z sin θ).
        const CRowMatrix M =
            Pose(Eigen::Vector3d::UnitY(), -angle, Eigen::Vector3d::Zero()) * ToEigen(laserToCamera);
        const Eigen::Vector3d onPlane = (M * Eigen::Vector4d(point[0], point[1], point[2], 1.0)).head<3>();
        const Eigen::Vector3d u = (M * Eigen::Vector4d(dirA[0], dirA[1], dirA[2], 0.0)).head<3>();
        const Eigen::Vector3d v = (M * Eigen::Vector4d(dirB[0], dirB[1], dirB[2], 0.0)).head<3>();
        const Eigen::Vector3d n = u.cross(v);

        for (const auto& xy : {Eigen::Vector2d(0.1, -0.2), Eigen::Vector2d(-0.3, 0.05)})
        {
            const Eigen::Vector3d ray(xy.x(), xy.y(), 1.0);
            const float depth = RayPlaneDepth(normal, distance, xy.x(), xy.y(), ray.norm());
            const Eigen::Vector3d hit = ray.normalized() * depth;
            EXPECT_NEAR(n.normalized().dot(hit - onPlane), 0.0, 1e-5) << "angle " << angle;
        }
    }
    // A ray within the plane never meets it.
    EXPECT_EQ(RayPlaneDepth({1.0, 0.0, 0.0, 0.0}, 2.0, 0.0, 0.5, 1.2), 0.0f);
    EXPECT_EQ(RayPlaneDepth({1.0, 0.0, 1e-11, 0.0}, 2.0, 0.0, 0.5, 1.2), 0.0f);
}

TEST(PointGeneratorXYZ, PointsStrictlyInsideTheVolumeGoToTheWorldFrame)
{
    const CMatrix4x4 identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const CMatrix4x4 shifted = {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
    struct SCase
    {
        const CMatrix4x4* toWorld;
        double x, y;
        float depth;
        bool inside;
        float expected[3];
    };
    const double len = std::sqrt(0.5 * 0.5 + 0.25 * 0.25 + 1.0);
    const SCase cases[] = {
        {&identity, 0.0, 0.0, 10.0f, true, {0.0f, 0.0f, 10.0f}},
        // z on the far bound, and on the near one.
        {&identity, 0.0, 0.0, 24.0f, false, {}},
        {&identity, 0.0, 0.0, 0.0f, false, {}},
        // −y on a bound.
        {&identity, 0.0, 1.2, static_cast<float>(std::sqrt(1.0 + 1.44) * 10.0), false, {}},
        {&shifted,
         0.5,
         -0.25,
         static_cast<float>(len * 8.0),
         true,
         {-2.0f + 2.0f, -(4.0f + 1.0f), 8.0f + 3.0f}},
    };
    for (const auto& c : cases)
    {
        float out[3] = {};
        EXPECT_EQ(DepthToWorld(*c.toWorld, c.x, c.y, c.depth, -12.0f, 12.0f, 0.0f, 24.0f, out), c.inside)
            << c.x << " " << c.y << " " << c.depth;
        if (c.inside)
        {
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_NEAR(out[k], c.expected[k], 1e-5) << k;
            }
        }
    }

    float target = 3.0f;
    StoreAsFloat(1e40, target);
    EXPECT_EQ(target, 3.0f);
    StoreAsFloat(-1e40, target);
    EXPECT_EQ(target, std::numeric_limits<float>::lowest());
    StoreAsFloat(0.25, target);
    EXPECT_EQ(target, 0.25f);
}
} // namespace
