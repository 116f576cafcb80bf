#include "components/vxmodel/CCorrespondenceList.h"
#include "components/vxmodel/CDepthMatrix.h"
#include "components/vxmodel/CFamilyParms.h"
#include "components/vxmodel/CScanCalibration.h"
#include "components/vxmodel/CScanParms.h"
#include "components/vxmodel/CScanTexture.h"
#include "components/vxmodel/CTriangleLUT.h"
#include "components/vxmodel/CVertexLUT.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
TEST(ElementRecordsTest, ANewFamilyHasTheDefaultAlignAndMergeParameters)
{
    CFamilyParms parms;
    EXPECT_EQ(0, parms.m_leading);
    const VXAlignParms& a = parms.m_align;
    EXPECT_EQ(1, a.enable_turntable);
    EXPECT_EQ(1, a.enable_hybrid);
    EXPECT_EQ(0, a.recursive_align);
    EXPECT_FLOAT_EQ(0.001f, a.tolerance);
    EXPECT_FLOAT_EQ(5.0f, a.tt_tilt_degrees);
    EXPECT_FLOAT_EQ(0.5f, a.tt_dy);
    EXPECT_EQ(0.0f, a.center_x);
    EXPECT_EQ(0.0f, a.center_z);
    const VXMergeParms& m = parms.m_merge;
    EXPECT_FLOAT_EQ(121.0f, m.max_relative_angle_degrees);
    EXPECT_FLOAT_EQ(5.0f, m.cull_angle_degrees);
    EXPECT_FLOAT_EQ(2.5f, m.bridge_length_factor);
    EXPECT_FLOAT_EQ(0.1f, m.pierce_distance);
    EXPECT_EQ(10, m.texture_blend_pixels);
    EXPECT_FLOAT_EQ(0.00025f, m.decimation_tolerance);
}

TEST(ElementRecordsTest, FamilyDefaultsRestoreTheParametersButNotTheLeadingWordOrRecursiveAlign)
{
    CFamilyParms parms;
    std::memset(static_cast<void*>(&parms.m_align), 0x5A, sizeof parms.m_align);
    std::memset(static_cast<void*>(&parms.m_merge), 0x5A, sizeof parms.m_merge);
    parms.m_leading = 7;
    parms.m_align.recursive_align = 3;
    parms.SetDefaults();
    const CFamilyParms fresh;
    EXPECT_EQ(7, parms.m_leading);
    EXPECT_EQ(3, parms.m_align.recursive_align);
    parms.m_align.recursive_align = 0;
    EXPECT_EQ(0, std::memcmp(&fresh.m_align, &parms.m_align, sizeof parms.m_align));
    EXPECT_EQ(0, std::memcmp(&fresh.m_merge, &parms.m_merge, sizeof parms.m_merge));
}

TEST(ElementRecordsTest, ANewScanHasTheDefaultDepthAndFilterParameters)
{
    const CScanParms parms;
    const VXDepthParms& d = parms.m_depth;
    EXPECT_EQ(0, d.w + d.h + d.top + d.bottom + d.left + d.right);
    EXPECT_EQ(0.0f, d.yMin + d.yMax + d.zMin + d.zMax);
    EXPECT_EQ(1, d.enable_red_only);
    EXPECT_EQ(1, d.uScale);
    EXPECT_EQ(1, d.vScale);

    const VXFilterParms& f = parms.m_filter;
    for (LONG enable : {f.enable_archipelago, f.enable_convolve, f.enable_decimate, f.enable_despeckle,
                        f.enable_interpolate, f.enable_median, f.enable_outlier, f.enable_patch})
    {
        EXPECT_EQ(0, enable);
    }
    for (LONG side : {f.cropROI_left, f.cropROI_right, f.cropROI_top, f.cropROI_bottom})
    {
        EXPECT_EQ(-1, side);
    }
    struct Field
    {
        const char* name;
        double actual, expected;
    };
    for (const Field& field : {
             Field{"cull_max_triangle_degrees", f.cull_max_triangle_degrees, 75.0f},
             Field{"cull_max_triangle_length", f.cull_max_triangle_length, 0.025f},
             Field{"convolve_width", double(f.convolve_width), 3},
             Field{"convolve_height", double(f.convolve_height), 3},
             Field{"convolve_horiz_weight", f.convolve_horiz_weight, 0.5},
             Field{"convolve_vert_weight", f.convolve_vert_weight, 0.5},
             Field{"decimation", double(f.decimation), 1},
             Field{"despeckle_min_empty_neighbors", double(f.despeckle_min_empty_neighbors), 5},
             Field{"median_width", double(f.median_width), 3},
             Field{"median_height", double(f.median_height), 3},
             Field{"outlier_width", double(f.outlier_width), 3},
             Field{"outlier_height", double(f.outlier_height), 3},
             Field{"patch_min_nonempty_neighbors", double(f.patch_min_nonempty_neighbors), 6},
             Field{"run_curvature_filter", double(f.run_curvature_filter), 1},
             Field{"curvflt_diskconst1", double(f.curvflt_diskconst1), 10},
             Field{"curvflt_diskconst2", double(f.curvflt_diskconst2), 5},
             Field{"median_th", double(f.median_th), 3},
             Field{"nLowResScale", double(f.nLowResScale), 1},
             Field{"lod_preserve_edges", double(f.lod_preserve_edges), 1},
             Field{"nLowResScaleU", double(f.nLowResScaleU), 1},
             Field{"nLowResScaleV", double(f.nLowResScaleV), 1},
             Field{"processing_mode", double(f.processing_mode), 0},
             Field{"bSendRedChOnly", double(f.bSendRedChOnly), 0},
         })
    {
        EXPECT_EQ(field.expected, field.actual) << field.name;
    }
}

TEST(ElementRecordsTest, ScanDefaultsRestoreEveryFieldButTheLeadingWord)
{
    CScanParms parms;
    const CScanParms fresh;
    std::memset(static_cast<void*>(&parms.m_depth), 0x33, sizeof parms.m_depth);
    std::memset(static_cast<void*>(&parms.m_filter), 0x33, sizeof parms.m_filter);
    parms.m_leading = 9;
    parms.SetDefaults();
    EXPECT_EQ(9, parms.m_leading);
    EXPECT_EQ(0, std::memcmp(&fresh.m_depth, &parms.m_depth, sizeof parms.m_depth));
    // The alignment gaps are part of the bytes streamed: defaults leave them zero as well.
    EXPECT_EQ(0, std::memcmp(&fresh.m_filter, &parms.m_filter, sizeof parms.m_filter));
}

TEST(ElementRecordsTest, ClearingTheTextureEmptiesItsSizeAndNames)
{
    CScanTexture texture;
    texture.m_leading = 4;
    texture.m_width = 640;
    texture.m_height = 480;
    texture.m_textureName = u"scan001.jpg";
    texture.m_rawTextureName = u"scan001";
    texture.Clear();
    EXPECT_EQ(4, texture.m_leading);
    EXPECT_EQ(0, texture.m_width);
    EXPECT_EQ(0, texture.m_height);
    EXPECT_TRUE(texture.m_textureName.empty());
    EXPECT_TRUE(texture.m_rawTextureName.empty());
}

TEST(ElementRecordsTest, ClearingCorrespondencesGivesTheirMemoryBack)
{
    CCorrespondenceList list;
    for (LONG i = 0; i < 1000; ++i)
    {
        list.m_items.push_back(VXCorrespondence{1, i, 2, i + 1, 0.5f, 0});
    }
    list.Clear();
    EXPECT_TRUE(list.m_items.empty());
    EXPECT_EQ(0u, list.m_items.capacity());
}

TEST(ElementRecordsTest, TheCalibrationHolderHoldsTheOnlyReferenceToANewCalibration)
{
    const CScanCalibration holder;
    ASSERT_NE(nullptr, holder.m_calibration.Get());
    EXPECT_EQ(1, holder.m_calibration->GetRefCount());
    EXPECT_EQ(0, holder.m_leading);
}

TEST(ElementRecordsTest, ANewDepthMatrixIsEmptyAndCountsZeroDepthAsNoDepth)
{
    CDepthMatrix depth;
    EXPECT_EQ(0, depth.m_matrix.GetWidth());
    EXPECT_EQ(0, depth.m_matrix.GetHeight());
    EXPECT_EQ(0, depth.m_matrix.GetBorder());
    ASSERT_TRUE(depth.m_matrix.Resize(2, 2, 0));
    depth.m_matrix.SetAt(0, 0, 0, 1.5f);
    depth.m_matrix.SetAt(0, 0, 0, 0.0f);
    depth.m_matrix.SetAt(1, 1, 0, -2.0f);
    EXPECT_TRUE(depth.m_matrix.IsNull(0, 0, 0));
    EXPECT_FALSE(depth.m_matrix.IsNull(1, 1, 0));
    EXPECT_EQ(1, depth.m_matrix.CountNonNull());
}

TEST(ElementRecordsTest, LookUpTablesStartEmptyWithZeroAsNoEntry)
{
    const CVertexLUT vertices;
    const CTriangleLUT triangles;
    EXPECT_TRUE(vertices.m_cells.IsEmpty());
    EXPECT_TRUE(vertices.m_cells.UsesNull());
    EXPECT_EQ(0, vertices.m_cells.GetNullValue());
    EXPECT_EQ(65536u, vertices.m_indices.GetLumpSize());
    EXPECT_TRUE(triangles.m_cells.IsEmpty());
    EXPECT_TRUE(triangles.m_cells.UsesNull());
    EXPECT_EQ(0, triangles.m_cells.GetNullValue());
    EXPECT_EQ(65536u, triangles.m_indices.GetLumpSize());

    // A triangle cell is empty only when both of its indices are.
    CTriangleLUT filled;
    ASSERT_TRUE(filled.m_cells.Resize(1, 1, 0));
    filled.m_cells.SetAt(0, 0, 1, 4);
    EXPECT_TRUE(filled.m_cells.IsNull(0, 0, 0));
    EXPECT_FALSE(filled.m_cells.IsNull(0, 0, 2));

    filled.m_indices.SetAtGrow(70000, 3);
    filled.m_extentsU.emplace_back(2.0f, 1.0f);
    EXPECT_EQ(S_OK, filled.Clear());
    EXPECT_TRUE(filled.m_cells.IsEmpty());
    EXPECT_EQ(0u, filled.m_indices.GetLumpCount());
    EXPECT_EQ(0u, filled.m_extentsU.capacity());
    EXPECT_TRUE(filled.m_cells.UsesNull());
}
} // namespace
