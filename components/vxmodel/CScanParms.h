#pragma once

#include "compat/com/ComTypes.h"
#include "compat/com/HResult.h"

#include <cstddef>
#include <cstdint>

// The scan's depth grid parameters, as the type library lays them out.
struct VXDepthParms
{
    LONG w, h, top, bottom, left, right;
    float yMin, yMax, zMin, zMax;
    LONG enable_red_only;
    std::int32_t uScale, vScale;
};
static_assert(sizeof(VXDepthParms) == 52);
static_assert(offsetof(VXDepthParms, yMin) == 24 && offsetof(VXDepthParms, enable_red_only) == 40);

// The scan's filter parameters, as the type library lays them out: natural alignment, so two bytes
// of gap follow convolve_height and interpolate_diag_gap.
struct VXFilterParms
{
    LONG enable_archipelago, enable_convolve, enable_decimate, enable_despeckle;
    LONG enable_interpolate, enable_median, enable_outlier, enable_patch;
    float cull_max_triangle_degrees;
    float cull_max_triangle_length;
    SHORT debur_ortho_gap, debur_diag_gap, debur_repeat, archipelago_ortho_gap, archipelago_diag_gap;
    SHORT convolve_width, convolve_height;
    float convolve_horiz_weight, convolve_vert_weight;
    SHORT convolve_repeat;
    SHORT decimation;
    SHORT despeckle_min_empty_neighbors;
    SHORT despeckle_repeat, interpolate_horiz_gap, interpolate_vert_gap, interpolate_diag_gap;
    float interpolate_horiz_weight, interpolate_vert_weight, interpolate_diag_weight;
    SHORT median_width, median_height;
    float outlier_threshold;
    SHORT outlier_width, outlier_height;
    SHORT patch_min_nonempty_neighbors;
    SHORT patch_repeat;
    LONG run_curvature_filter;
    LONG use_red_only, run_contrast_artifact_filter, non_demosaiced;
    float curvflt_X, curvflt_Y, curvflt_Z, curvflt_fx1, curvflt_fx2, curvflt_fx3, curvflt_fx4;
    SHORT curvflt_diskconst1;
    SHORT curvflt_diskconst2;
    LONG median_th;
    float nominal_depth;
    LONG run_shading_field_removal, run_texture_artifact_removal;
    SHORT simple_smoothing_level, simple_hole_filling_level;
    LONG auto_trim, restore_trim_data;
    LONG cropROI_left, cropROI_right, cropROI_top, cropROI_bottom;
    LONG nLowResScale;
    LONG lod_initialized;
    LONG lod_preserve_edges;
    LONG lod_cycles;
    float lod_tolerance;
    LONG processing_mode, bHDScan;
    LONG reserved1, reserved2;
    LONG bSendRedChOnly;
    LONG nLowResScaleU, nLowResScaleV;
};
static_assert(sizeof(VXFilterParms) == 248);
static_assert(offsetof(VXFilterParms, convolve_height) == 52 &&
              offsetof(VXFilterParms, convolve_horiz_weight) == 56);
static_assert(offsetof(VXFilterParms, interpolate_diag_gap) == 76 &&
              offsetof(VXFilterParms, interpolate_horiz_weight) == 80);
static_assert(offsetof(VXFilterParms, run_curvature_filter) == 108 &&
              offsetof(VXFilterParms, median_th) == 156);
static_assert(offsetof(VXFilterParms, cropROI_left) == 184 && offsetof(VXFilterParms, bSendRedChOnly) == 236);

class IArchiveStream;

// The scan's parameter record: a leading word, then the depth and the filter block. Stored in the
// "Parms" stream in a layout of its own (version 7): flags as shorts, the per-call settings
// auto_trim, restore_trim_data and processing_mode not at all.
class CScanParms
{
public:
    static constexpr LONG kVersion = 7;
    static constexpr LONG kStreamBytes = 254;

    CScanParms() { SetDefaults(); }

    // Leaves the leading word as it is.
    void SetDefaults();

    // The border a depth grid needs before the enabled filter stages run: half the largest of their
    // kernels (3 for despeckle and patch).
    static LONG FilterBorder(const VXFilterParms& parms);

    // Sizes the stream and writes the version 7 layout at the stream's position.
    HRESULT Write(IArchiveStream* stream) const;
    // Reads the fields of the stored version and of those before it (those of version 1 always);
    // the others keep their values. A stored version of 7 or more also clears the per-call settings.
    // A failing read ends the reading with its code; the fields read before it keep their values.
    HRESULT Read(IArchiveStream* stream);

    // Takes the filter record, keeping the stored crop region.
    void SetFilterParms(const VXFilterParms& parms);
    // The region of the depth data in raw-texture pixels, the crop applied; true when no crop is set.
    bool GetCropROI(LONG& left, LONG& top, LONG& right, LONG& bottom) const;

    std::int32_t m_leading = 0;
    VXDepthParms m_depth{};
    VXFilterParms m_filter{};
};
