#include "components/vxmodel/CFamilyParms.h"

void CFamilyParms::SetDefaults()
{
    m_align.enable_turntable = 1;
    m_align.enable_hybrid = 1;
    m_align.tolerance = 0.001f;
    m_align.tt_tilt_degrees = 5.0f;
    m_align.tt_dy = 0.5f;
    m_align.center_x = 0.0f;
    m_align.center_z = 0.0f;

    m_merge.max_relative_angle_degrees = 121.0f;
    m_merge.cull_angle_degrees = 5.0f;
    m_merge.bridge_length_factor = 2.5f;
    m_merge.pierce_distance = 0.1f;
    m_merge.texture_blend_pixels = 10;
    m_merge.decimation_tolerance = 0.00025f;
}
