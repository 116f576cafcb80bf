// The staged depth filter of a scan: which stages run and how they report, the grid without samples,
// settings that would divide by zero, and where a decimated grid's samples land.

#include "components/vxmodel/CScan.h"
#include "components/vxmodel/IFamily.h"
#include "components/vxmodel/tests/ScanFilterTestSupport.h"

#include "compat/com/ComBstr.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using CDepthGrid = CMatrix<float, 1, 0>;

class ScanDepthFilterTest : public CScanFilterTest
{
protected:
    // A grid of w x h cells, border 2, with a filled rectangle of samples at depth 7.
    static CDepthGrid Grid(int w, int h, int x0, int x1, int y0, int y1)
    {
        CDepthGrid grid(w, h, 2, true, 0.0f);
        grid.FillNull();
        for (int y = y0; y <= y1; ++y)
        {
            for (int x = x0; x <= x1; ++x)
            {
                grid.Set(x, y, 0, 7.0f);
            }
        }
        return grid;
    }

    std::vector<std::pair<std::string, float>> Progress()
    {
        std::vector<std::pair<std::string, float>> messages;
        for (const SReceivedEvent& event : Events(kDispidOnProgress))
        {
            messages.emplace_back(event.arguments.at(0), std::stof(event.arguments.at(1)));
        }
        return messages;
    }
};

TEST_F(ScanDepthFilterTest, WithEveryStageOffThreeStepsAreReportedAndTheSamplesStay)
{
    CDepthGrid grid = Grid(12, 10, 3, 8, 2, 7);
    m_parms.run_texture_artifact_removal = 1;

    ASSERT_EQ(S_OK, m_object->FilterDepthMatrix(grid, m_parms));

    const std::vector<std::pair<std::string, float>> expected = {{"Processing Data", 0.0f},
                                                                 {"Processing Data (Stage 3)", 1.0f / 3},
                                                                 {"Processing Data (Stage 7)", 2.0f / 3},
                                                                 {"Depth Processing Complete", 1.0f}};
    const auto progress = Progress();
    ASSERT_EQ(expected.size(), progress.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(expected[i].first, progress[i].first);
        EXPECT_NEAR(expected[i].second, progress[i].second, 1e-5f);
    }
    EXPECT_EQ(0, m_parms.run_texture_artifact_removal);
    // The temporary fill is undone: the rectangle comes back as it was, at its place.
    EXPECT_EQ(36, grid.CountNonNull());
    EXPECT_FLOAT_EQ(7.0f, grid.GetAt(3, 2, 0));
    EXPECT_TRUE(grid.IsNull(2, 2, 0));
    EXPECT_TRUE(grid.IsNull(9, 7, 0));
}

TEST_F(ScanDepthFilterTest, EachEnabledStageAddsOneStepAndItsMessage)
{
    CDepthGrid grid = Grid(12, 10, 2, 9, 2, 7);
    m_parms.enable_despeckle = 1;
    m_parms.enable_archipelago = 1;
    m_parms.enable_patch = 1;
    m_parms.enable_median = 1;
    m_parms.median_width = 12; // not narrower than the grid: the hybrid stage is skipped
    m_parms.enable_decimate = 1;

    ASSERT_EQ(S_OK, m_object->FilterDepthMatrix(grid, m_parms));

    std::vector<std::string> messages;
    for (const auto& [message, fraction] : Progress())
    {
        messages.push_back(message);
    }
    EXPECT_EQ((std::vector<std::string>{"Processing Data", "Processing Data (Stage 2)",
                                        "Processing Data (Stage 3)", "Processing Data (Stage 4)",
                                        "Processing Data (Stage 6)", "Processing Data (Stage 7)",
                                        "Processing Data (Stage 10)", "Depth Processing Complete"}),
              messages);
    EXPECT_NEAR(1.0f / 7, Progress()[1].second, 1e-5f);
}

TEST_F(ScanDepthFilterTest, AGridWithoutSamplesStopsAfterTheCropStage)
{
    CDepthGrid grid = Grid(8, 8, 0, -1, 0, -1);

    EXPECT_EQ(S_FALSE, m_object->FilterDepthMatrix(grid, m_parms));

    const auto progress = Progress();
    ASSERT_EQ(2u, progress.size());
    EXPECT_EQ("Processing Data (Stage 3)", progress.back().first);
}

TEST_F(ScanDepthFilterTest, AScaleOrDecimationBelowOneIsRefusedBeforeAnythingChanges)
{
    struct Case
    {
        const char* name;
        LONG curvature, scaleU, decimate;
        SHORT decimation;
    };
    const Case cases[] = {
        {"curvature with scale 0", 1, 0, 0, 1},
        {"curvature with a negative scale", 1, -2, 0, 1},
        {"decimation 0", 0, 1, 1, 0},
        {"negative decimation", 0, 1, 1, -3},
    };
    for (const Case& c : cases)
    {
        CDepthGrid grid = Grid(12, 10, 3, 8, 2, 7);
        grid.Set(0, 0, 0, 9.0f); // a speck the despeckle stage would take
        VXFilterParms parms = m_parms;
        parms.enable_despeckle = 1;
        parms.run_curvature_filter = c.curvature;
        parms.nLowResScaleU = c.scaleU;
        parms.enable_decimate = c.decimate;
        parms.decimation = c.decimation;
        m_sink->events.clear();

        EXPECT_EQ(E_INVALIDARG, m_object->FilterDepthMatrix(grid, parms)) << c.name;

        EXPECT_EQ(37, grid.CountNonNull()) << c.name;
        EXPECT_TRUE(Progress().empty()) << c.name;
    }
}

TEST_F(ScanDepthFilterTest, ADecimatedGridKeepsEverySecondRowAndColumnFromTheSamplesCorner)
{
    CDepthGrid grid = Grid(14, 12, 3, 10, 2, 9);
    m_parms.enable_decimate = 1;
    m_parms.decimation = 2;

    ASSERT_EQ(S_OK, m_object->FilterDepthMatrix(grid, m_parms));

    for (int y = 0; y < grid.GetHeight(); ++y)
    {
        for (int x = 0; x < grid.GetWidth(); ++x)
        {
            const bool onStride =
                x >= 3 && x <= 10 && y >= 2 && y <= 9 && (x - 3) % 2 == 0 && (y - 2) % 2 == 0;
            if (!onStride)
            {
                EXPECT_TRUE(grid.IsNull(x, y, 0)) << x << "," << y;
            }
        }
    }
    // 8 x 8 samples give 4 x 4; the corner's block reaches past the samples' box with one cell inside.
    EXPECT_EQ(15, grid.CountNonNull());
    EXPECT_TRUE(grid.IsNull(3, 2, 0));
    EXPECT_FLOAT_EQ(7.0f, grid.GetAt(5, 4, 0));
    EXPECT_FLOAT_EQ(7.0f, grid.GetAt(9, 8, 0));
}
} // namespace
