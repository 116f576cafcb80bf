#include "components/vxmodel/CTopologyLimits.h"

namespace
{
constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kPi = 3.141592653589793;
} // namespace

CTopologyLimits CTopologyLimits::FromFilter(const VXFilterParms& parms)
{
    CTopologyLimits limits;
    limits.cullAngle = parms.cull_max_triangle_degrees * kDegreesToRadians;
    limits.cullLength = parms.cull_max_triangle_length;
    if (parms.enable_decimate != 0 && parms.decimation != 0)
    {
        limits.cullLength *= static_cast<float>(parms.decimation);
    }
    if (parms.interpolate_horiz_gap > 100)
    {
        limits.cullAngle = kPi;
        limits.cullLength = 0.0f;
    }
    return limits;
}

bool CTopologyLimits::Deburs(bool merged, std::uint16_t& repeat, std::uint16_t& orthoGap,
                             std::uint16_t& diagGap) const
{
    if (repeat != 0)
    {
        return true;
    }
    if (!merged && (cullLength > 0.0005f || cullAngle > 0.001))
    {
        repeat = orthoGap = diagGap = 2;
        return true;
    }
    return false;
}
