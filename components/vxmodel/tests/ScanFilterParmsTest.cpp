// What the filter driver takes from the scan's parameter record: the filter record without the
// stored crop, the border the filters need, and the depth region with the crop applied.

#include "components/vxmodel/CScanParms.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
TEST(ScanFilterParmsTest, SetFilterParmsKeepsTheStoredCrop)
{
    CScanParms parms;
    parms.m_filter.cropROI_left = 1;
    parms.m_filter.cropROI_right = 2;
    parms.m_filter.cropROI_top = 3;
    parms.m_filter.cropROI_bottom = 4;
    VXFilterParms given = parms.m_filter;
    given.cropROI_left = given.cropROI_right = given.cropROI_top = given.cropROI_bottom = 77;
    given.debur_repeat = 5;
    given.processing_mode = 1;

    parms.SetFilterParms(given);

    EXPECT_EQ(5, parms.m_filter.debur_repeat);
    EXPECT_EQ(1, parms.m_filter.processing_mode);
    EXPECT_EQ(1, parms.m_filter.cropROI_left);
    EXPECT_EQ(2, parms.m_filter.cropROI_right);
    EXPECT_EQ(3, parms.m_filter.cropROI_top);
    EXPECT_EQ(4, parms.m_filter.cropROI_bottom);
}

TEST(ScanFilterParmsTest, FilterBorderIsHalfTheWidestKernel)
{
    struct Case
    {
        LONG despeckle, patch;
        SHORT convolveW, convolveH, medianW, medianH, outlierW, outlierH;
        LONG border;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0},  {1, 0, 0, 0, 0, 0, 0, 0, 1}, {0, 1, 0, 0, 0, 0, 0, 0, 1},
        {0, 0, 7, 0, 0, 0, 0, 0, 3},  {0, 0, 0, 9, 0, 0, 0, 0, 4}, {0, 0, 0, 0, 5, 0, 0, 0, 2},
        {0, 0, 0, 0, 0, 11, 0, 0, 5}, {0, 0, 0, 0, 0, 0, 4, 0, 2}, {1, 1, 3, 3, 3, 3, 3, 13, 6},
    };
    for (const Case& c : cases)
    {
        CScanParms parms;
        VXFilterParms& f = parms.m_filter;
        f.enable_despeckle = c.despeckle;
        f.enable_patch = c.patch;
        f.convolve_width = c.convolveW;
        f.convolve_height = c.convolveH;
        f.median_width = c.medianW;
        f.median_height = c.medianH;
        f.outlier_width = c.outlierW;
        f.outlier_height = c.outlierH;
        EXPECT_EQ(c.border, CScanParms::FilterBorder(parms.m_filter)) << c.convolveW << " " << c.medianH << " " << c.outlierH;
    }
}

TEST(ScanFilterParmsTest, CropRegionInTexturePixels)
{
    CScanParms parms;
    parms.m_depth.left = 50;
    parms.m_depth.top = 30;
    parms.m_depth.right = 700;
    parms.m_depth.bottom = 900;
    parms.m_depth.enable_red_only = 1;
    parms.m_depth.uScale = 2;
    parms.m_depth.vScale = 2;
    LONG left = 0, top = 0, right = 0, bottom = 0;

    // Without a right and bottom edge there is no crop, whatever left and top hold.
    parms.m_filter.cropROI_left = 10;
    parms.m_filter.cropROI_top = 20;
    EXPECT_TRUE(parms.GetCropROI(left, top, right, bottom));
    EXPECT_EQ((std::array<LONG, 4>{50, 30, 700, 900}), (std::array<LONG, 4>{left, top, right, bottom}));

    parms.m_filter.cropROI_right = 100;
    parms.m_filter.cropROI_bottom = 200;
    EXPECT_FALSE(parms.GetCropROI(left, top, right, bottom));
    EXPECT_EQ((std::array<LONG, 4>{90, 110, 450, 830}), (std::array<LONG, 4>{left, top, right, bottom}));

    parms.m_depth.enable_red_only = 0;
    EXPECT_FALSE(parms.GetCropROI(left, top, right, bottom));
    EXPECT_EQ((std::array<LONG, 4>{70, 70, 250, 430}), (std::array<LONG, 4>{left, top, right, bottom}));
}
} // namespace
