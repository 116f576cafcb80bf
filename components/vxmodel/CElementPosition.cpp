#include "components/vxmodel/CElementPosition.h"

#include <cfloat>
#include <cmath>
#include <numbers>

void ScalePlane(const VXPlane& plane, VXPlane& out, float factor)
{
    out = plane;
    out.oi *= factor;
    out.oj *= factor;
    out.ok *= factor;
}

void CElementPosition::Reset()
{
    relative = IdentityPlane();
    dof = {70.0, 70.0, 70.0, std::numbers::pi, std::numbers::pi, std::numbers::pi};
    fixed = false;
    original = IdentityPlane();
    original.ow = 0.0f;
}

bool CElementPosition::IsOriginalRecorded() const
{
    return std::fabs(original.ow - 1.0f) <= 10.0f * FLT_EPSILON;
}

bool CElementPosition::RestoreOriginal()
{
    if (!IsOriginalRecorded())
    {
        return false;
    }
    relative = original;
    return true;
}
