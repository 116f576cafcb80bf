#include "components/vxmodel/CScanParms.h"

void CScanParms::SetDefaults()
{
    m_depth = VXDepthParms{};
    m_depth.enable_red_only = 1;
    m_depth.uScale = 1;
    m_depth.vScale = 1;

    VXFilterParms& f = m_filter;
    f = VXFilterParms{};
    f.cull_max_triangle_degrees = 75.0f;
    f.cull_max_triangle_length = 0.025f;
    f.convolve_width = 3;
    f.convolve_height = 3;
    f.convolve_horiz_weight = 0.5f;
    f.convolve_vert_weight = 0.5f;
    f.decimation = 1;
    f.despeckle_min_empty_neighbors = 5;
    f.median_width = 3;
    f.median_height = 3;
    f.outlier_width = 3;
    f.outlier_height = 3;
    f.patch_min_nonempty_neighbors = 6;
    f.run_curvature_filter = 1;
    f.curvflt_diskconst1 = 10;
    f.curvflt_diskconst2 = 5;
    f.median_th = 3;
    f.cropROI_left = -1;
    f.cropROI_right = -1;
    f.cropROI_top = -1;
    f.cropROI_bottom = -1;
    f.nLowResScale = 1;
    f.lod_preserve_edges = 1;
    f.nLowResScaleU = 1;
    f.nLowResScaleV = 1;
}
