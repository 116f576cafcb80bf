#include "framework/scan_framework/scanappframework/Matrix.h"
#include "framework/scan_framework/scanappframework/tests/MatrixTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace
{
using CGrid = CMatrix<double, 3, 0>;

// The message of the IMatrixError the action throws; a failure when it throws none.
struct SRoi
{
    int x0, x1, y0, y1;
    bool operator==(const SRoi&) const = default;
};

template <class G> SRoi RoiOf(const G& grid)
{
    SRoi roi{};
    grid.GetROI(roi.x0, roi.x1, roi.y0, roi.y1);
    return roi;
}

TEST(MatrixTest, GridStoresARingOfCellsAroundItAndStartsZero)
{
    CGrid grid(3, 3, 2, true, DBL_MAX);
    EXPECT_EQ(7 * 3, grid.GetPitchElements());
    EXPECT_EQ(7 * 3 * 8, grid.GetPitchBytes());
    EXPECT_EQ(7 * 7 * 3, grid.GetElementCount());
    EXPECT_EQ((SRoi{0, 2, 0, 2}), RoiOf(grid));
    for (int y = -2; y <= 4; ++y)
    {
        for (int x = -2; x <= 4; ++x)
        {
            EXPECT_EQ(0.0, *grid.At(x, y, 2)) << x << "," << y;
        }
    }
    grid.Set(-2, -2, 0, 5.0);
    grid.Set(4, 4, 2, 6.0);
    EXPECT_EQ(5.0, grid.GetData()[0]);
    EXPECT_EQ(6.0, grid.GetData()[grid.GetElementCount() - 1]);
}

TEST(MatrixTest, ResizeKeepsTheGridOnAOneSidedSizeAndEmptiesOnZero)
{
    CMatrix<int, 1, 0> grid(4, 3, 1, true, INT_MAX);
    grid.Set(1, 1, 0, 7);
    EXPECT_TRUE(grid.Resize(4, 3, 1));
    EXPECT_EQ(7, grid.GetAt(1, 1, 0)) << "the same size keeps the cells";

    EXPECT_FALSE(grid.Resize(5, 0, 0));
    EXPECT_EQ(4, grid.GetWidth());
    EXPECT_EQ(7, grid.GetAt(1, 1, 0));

    EXPECT_TRUE(grid.Resize(2, 2, 0));
    EXPECT_EQ(0, grid.GetAt(1, 1, 0));
    EXPECT_EQ((SRoi{0, 1, 0, 1}), RoiOf(grid));

    EXPECT_TRUE(grid.Resize(0, 0, 0));
    EXPECT_TRUE(grid.IsEmpty());
    EXPECT_EQ(0, grid.GetBorder());
    EXPECT_EQ((SRoi{0, -1, 0, -1}), RoiOf(grid));
}

TEST(MatrixTest, RegionOfInterestIsCheckedAgainstTheGrid)
{
    const struct
    {
        SRoi asked;
        bool accepted;
        SRoi after;
    } cases[] = {
        {{0, -1, 0, -1}, true, {0, 3, 0, 2}}, {{1, 2, 1, 1}, true, {1, 2, 1, 1}},
        {{2, 1, 0, 0}, false, {0, 3, 0, 2}},  {{0, 0, 2, 1}, false, {0, 3, 0, 2}},
        {{-1, 2, 0, 0}, false, {0, 3, 0, 2}}, {{0, 4, 0, 0}, false, {0, 3, 0, 2}},
        {{0, 0, 0, 3}, false, {0, 3, 0, 2}},  {{0, 0, -2, 0}, false, {0, 3, 0, 2}},
    };
    for (const auto& c : cases)
    {
        meta::dsl::matrix<int, 1> grid(4, 3, 0, false, 0);
        EXPECT_EQ(c.accepted, grid.SetROI(c.asked.x0, c.asked.x1, c.asked.y0, c.asked.y1))
            << c.asked.x0 << " " << c.asked.x1 << " " << c.asked.y0 << " " << c.asked.y1;
        EXPECT_EQ(c.after, RoiOf(grid));
    }
    meta::dsl::matrix<int, 1> empty;
    EXPECT_TRUE(empty.SetROI(3, 9, 1, 2));
    EXPECT_EQ((SRoi{0, 0, 0, 0}), RoiOf(empty));
}

TEST(MatrixTest, NullTestToleratesTenUnitsOfTheLastPlace)
{
    CGrid grid(1, 1, 0, true, DBL_MAX);
    const struct
    {
        double value;
        bool null;
    } doubles[] = {{DBL_MAX, true}, {1e300, false}, {0.0, false}};
    for (const auto& c : doubles)
    {
        grid.Set(0, 0, 0, c.value);
        EXPECT_EQ(c.null, grid.IsNull(0, 0, 0)) << c.value;
    }

    CGrid near(1, 1, 0, true, 1.0);
    near.Set(0, 0, 0, 1.0 + 9 * DBL_EPSILON);
    EXPECT_TRUE(near.IsNull(0, 0, 0));
    near.Set(0, 0, 0, 1.0 + 12 * DBL_EPSILON);
    EXPECT_FALSE(near.IsNull(0, 0, 0));

    CMatrix<float, 1, 0> floats(1, 1, 0, true, 2.0f);
    floats.Set(0, 0, 0, 2.0f + 8 * FLT_EPSILON);
    EXPECT_TRUE(floats.IsNull(0, 0, 0));
    floats.Set(0, 0, 0, 2.0f + 16 * FLT_EPSILON);
    EXPECT_FALSE(floats.IsNull(0, 0, 0));

    CMatrix<int, 1, 0> ints(1, 1, 0, true, 5);
    ints.Set(0, 0, 0, 5);
    EXPECT_TRUE(ints.IsNull(0, 0, 0));
    EXPECT_TRUE(ints.IsNull(0, 0));
    ints.Set(0, 0, 0, 6);
    EXPECT_FALSE(ints.IsNull(0, 0, 0));

    CGrid withoutNull(1, 1, 0, false, 0.0);
    EXPECT_FALSE(withoutNull.IsNull(0, 0, 3)) << "a grid without null value has no empty cells";
}

TEST(MatrixTest, ChannelThreeAsksForTheWholeCell)
{
    CGrid grid(1, 1, 0, true, DBL_MAX);
    grid.Set(0, 0, 0, DBL_MAX);
    grid.Set(0, 0, 1, 1.0);
    grid.Set(0, 0, 2, 2.0);
    EXPECT_TRUE(grid.IsNull(0, 0, 0));
    EXPECT_FALSE(grid.IsNull(0, 0, 3));
    grid.FillNull();
    EXPECT_TRUE(grid.IsNull(0, 0, 3));
    EXPECT_EQ(0, grid.CountNonNull());
}

// A 5 × 4 grid, empty but for cells (1, 1) and (3, 2).
CGrid TwoSampleGrid()
{
    CGrid grid(5, 4, 1, true, DBL_MAX);
    grid.FillNull();
    for (int c = 0; c < 3; ++c)
    {
        grid.Set(1, 1, c, 10.0 + c);
        grid.Set(3, 2, c, 20.0 + c);
    }
    return grid;
}

TEST(MatrixTest, CropToNonNullKeepsTheDataRectangleWithANullRing)
{
    CGrid grid = TwoSampleGrid();
    EXPECT_TRUE(grid.CropToNonNull());
    EXPECT_EQ(3, grid.GetWidth());
    EXPECT_EQ(2, grid.GetHeight());
    EXPECT_EQ(1, grid.GetBorder());
    EXPECT_EQ(10.0, grid.GetAt(0, 0, 0));
    EXPECT_EQ(22.0, grid.GetAt(2, 1, 2));
    EXPECT_TRUE(grid.IsNull(-1, -1, 3));
    EXPECT_TRUE(grid.IsNull(3, 2, 3));
    EXPECT_EQ(3, grid.GetFrameUEnd());
    EXPECT_EQ(2, grid.GetFrameVEnd());

    CMatrix<int, 1, 0> full(2, 2, 0, false, 0);
    full.Set(1, 1, 0, 4);
    EXPECT_TRUE(full.CropToNonNull());
    EXPECT_EQ(2, full.GetWidth()) << "without a null value nothing is empty";
}

TEST(MatrixTest, RegionToNonNullSearchesInsideTheCurrentRegion)
{
    CGrid grid = TwoSampleGrid();
    grid.SetROIToNonNull();
    EXPECT_EQ((SRoi{1, 3, 1, 2}), RoiOf(grid));
    grid.SetROI(2, 4, 0, 3);
    grid.SetROIToNonNull();
    EXPECT_EQ((SRoi{3, 3, 2, 2}), RoiOf(grid));
}

// The failures of the grid interface: each operation throws its own message and leaves the grid.
TEST(MatrixTest, InterfaceFailuresThrowTheirMessages)
{
    const struct
    {
        const char* message;
        std::function<void(CGrid&)> action;
    } cases[] = {
        {"Could not set the matrix ROI.", [](CGrid& g) { g.SetROI(2, 1, 0, 0); }},
        {"Could not set the matrix ROI.", [](CGrid& g) { g.SetROI(0, 5, 0, 0); }},
        {"Could not resize the matrix.", [](CGrid& g) { g.Resize(5, 0, 0); }},
        {"Could not resize the matrix.", [](CGrid& g) { g.Resize(-3, 2, 0); }},
        {"Could not resize the matrix.", [](CGrid& g) { g.Resize(INT_MAX, INT_MAX, 0); }},
        {"Could not crop the matrix.", [](CGrid& g) { g.Crop(0, 5, 0, 0); }},
        {"Could not crop the matrix.", [](CGrid& g) { g.Crop(2, 1, 0, 0); }},
        {"Could not crop the matrix to the non-empty boundary.", [](CGrid& g) { g.CropToNonNull(); }},
        {"Could not set the matrix ROI to the non-empty boundary.", [](CGrid& g) { g.SetROIToNonNull(); }},
    };
    for (const auto& c : cases)
    {
        CGrid grid(2, 2, 1, true, DBL_MAX);
        grid.FillNull();
        EXPECT_EQ(c.message, ErrorOf([&] { c.action(grid); }));
        EXPECT_EQ(2, grid.GetWidth()) << c.message;
        EXPECT_EQ((SRoi{0, 1, 0, 1}), RoiOf(grid)) << c.message;
    }
}

// The model store's grids answer the same failures with false.
TEST(MatrixTest, ModelStoreGridsReportFailureByResult)
{
    CMatrix<float, 1, 0> grid(2, 2, 1, true, FLT_MAX);
    grid.FillNull();
    EXPECT_FALSE(grid.SetROI(2, 1, 0, 0));
    EXPECT_FALSE(grid.Resize(5, 0, 0));
    EXPECT_FALSE(grid.Crop(0, 5, 0, 0));
    EXPECT_FALSE(grid.CropToNonNull());
    EXPECT_FALSE(grid.SetROIToNonNull());
    EXPECT_EQ(2, grid.GetWidth());
}

TEST(MatrixTest, FrameFollowsSizeChangesAndMapsCellsToTexture)
{
    CGrid grid(4, 3, 0, false, 0.0);
    EXPECT_EQ(4, grid.GetFrameUEnd());
    EXPECT_EQ(3, grid.GetFrameVEnd());
    EXPECT_EQ(1, grid.GetFrameScale());
    grid.SetFrame(10, 18, 20, 26, 2);
    int u = 0;
    int v = 0;
    grid.CellToTexture(3, 2, u, v);
    EXPECT_EQ(16, u);
    EXPECT_EQ(24, v);

    const CGrid copy(grid);
    EXPECT_EQ(10, copy.GetFrameU());
    EXPECT_EQ(2, copy.GetFrameStep());

    grid.Clear();
    EXPECT_EQ(4, grid.GetFrameUEnd()) << "the frame keeps the size the grid had";
    EXPECT_EQ(3, grid.GetFrameVEnd());
    EXPECT_TRUE(grid.IsEmpty());

    CMatrix<int, 1, 0> store(4, 3, 0, false, 0);
    store.Clear();
    EXPECT_EQ(0, store.GetFrameUEnd()) << "the model store's frame is that of the size it is left with";
}

TEST(MatrixTest, EdgeCountsAreDroppedWhenTheCellsChange)
{
    CGrid grid(3, 3, 1, true, DBL_MAX);
    grid.ComputeEdgeCount(true, true, 0);
    EXPECT_EQ(2, grid.GetEdgeCount(1, 1));
    EXPECT_EQ(0, grid.GetEdgeCount(-1, 0));
    EXPECT_EQ(0, grid.GetEdgeCount(3, 0));
    grid.SetAt(0, 0, 2, 5.0);
    EXPECT_TRUE(grid.GetEdgeCounts().IsEmpty()) << "any change through the interface";

    CMatrix<float, 1, 0> store(3, 3, 1, true, FLT_MAX);
    store.ComputeEdgeCount(true, true, 0);
    store.Set(0, 0, 0, 5.0f);
    EXPECT_FALSE(store.GetEdgeCounts().IsEmpty()) << "a value replacing a value";
    store.Set(0, 0, 0, FLT_MAX);
    EXPECT_TRUE(store.GetEdgeCounts().IsEmpty()) << "a value becoming empty";
    store.ComputeEdgeCount(true, true, 0);
    store.SetTrackNullChanges(false);
    store.Set(0, 0, 0, 1.0f);
    EXPECT_FALSE(store.GetEdgeCounts().IsEmpty()) << "tracking switched off";
}

TEST(MatrixTest, AcceptRunsOnlyVisitorsMadeForItsType)
{
    struct CCounter : meta::dpl::visitor_type<CMatrix<int, 1, 0>>
    {
        int visits = 0;
        bool Visit(CMatrix<int, 1, 0>&) override { return ++visits > 0; }
    };
    CCounter counter;
    CMatrix<int, 1, 0> ints(1, 1, 0, false, 0);
    CMatrix<float, 1, 0> floats(1, 1, 0, false, 0);
    CMatrix<int, 2, 0> pairs(1, 1, 0, false, 0);
    EXPECT_TRUE(ints.Accept(counter));
    EXPECT_FALSE(floats.Accept(counter));
    EXPECT_FALSE(pairs.Accept(counter));
    EXPECT_EQ(1, counter.visits);
}

TEST(MatrixTest, KernelAnchorsAndFalloffWeights)
{
    const struct
    {
        int width, height, anchorX, anchorY, radius;
    } anchors[] = {{3, 3, 1, 1, 1}, {4, 4, 1, 1, 2}, {1, 1, 0, 0, 0}, {2, 2, 0, 0, 1}, {7, 5, 3, 2, 3}};
    for (const auto& c : anchors)
    {
        CKernel<double> kernel(c.width, c.height, 0.0);
        EXPECT_EQ(c.anchorX, kernel.GetAnchorX()) << c.width << "x" << c.height;
        EXPECT_EQ(c.anchorY, kernel.GetAnchorY()) << c.width << "x" << c.height;
        EXPECT_EQ(c.radius, kernel.GetRadius()) << c.width << "x" << c.height;
    }

    CKernel<double> kernel(3, 3, 9.0);
    ASSERT_TRUE(kernel.SetWeights(0.5, 0.5));
    const double expected[3][3] = {{0.0625, 0.125, 0.0625}, {0.125, 0.25, 0.125}, {0.0625, 0.125, 0.0625}};
    for (int y = 0; y < 3; ++y)
    {
        for (int x = 0; x < 3; ++x)
        {
            EXPECT_DOUBLE_EQ(expected[y][x], kernel.Cell(x, y, 0));
        }
    }

    CKernel<double> even(4, 1, 0.0);
    ASSERT_TRUE(even.SetWeights(1.0, 1.0));
    EXPECT_EQ(0.0, even.Cell(3, 0, 0)) << "an even kernel keeps its last column 0";

    CKernel<double> cancelling(3, 1, 0.0);
    EXPECT_FALSE(cancelling.SetWeights(-0.5, 1.0));
    CKernel<double> empty;
    EXPECT_FALSE(empty.SetWeights(0.5, 0.5));
}

} // namespace
