#pragma once

#include "compat/com/ComTypes.h"

#include <cstddef>
#include <cstdint>

// The family's alignment parameters, as the type library lays them out.
struct VXAlignParms
{
    LONG enable_turntable;
    LONG enable_hybrid;
    LONG recursive_align;
    float tolerance;
    float tt_tilt_degrees;
    float tt_dy;
    float center_x;
    float center_z;
};
static_assert(sizeof(VXAlignParms) == 32);
static_assert(offsetof(VXAlignParms, tolerance) == 12 && offsetof(VXAlignParms, center_z) == 28);

// The family's merge parameters, as the type library lays them out.
struct VXMergeParms
{
    float max_relative_angle_degrees;
    float cull_angle_degrees;
    float bridge_length_factor;
    float pierce_distance;
    LONG texture_blend_pixels;
    float decimation_tolerance;
};
static_assert(sizeof(VXMergeParms) == 24);
static_assert(offsetof(VXMergeParms, texture_blend_pixels) == 16);

// The family's parameter record: a leading word outside the stored parameters, then the alignment
// and the merge block, stored one after the other.
class CFamilyParms
{
public:
    CFamilyParms() { SetDefaults(); }

    // Leaves the leading word and recursive_align as they are.
    void SetDefaults();

    std::int32_t m_leading = 0;
    VXAlignParms m_align{};
    VXMergeParms m_merge{};
};
