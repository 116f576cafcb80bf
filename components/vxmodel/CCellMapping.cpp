#include "components/vxmodel/CCellMapping.h"

#include <array>
#include <cfloat>
#include <cmath>

namespace
{
constexpr float kTolerance = 10.0f * FLT_EPSILON;
// How far before the first row or column a coordinate still maps.
constexpr float kBefore = -0.001f;

// Whether f lies on a whole cell: within 200 ulps of the nearest integer, the ulps scaled with the
// magnitude of f above 3.
bool IsWhole(float f, float nearest)
{
    const float magnitude = std::fabs(f);
    float scale = 1.0f;
    if (magnitude >= 3.0f)
    {
        scale = std::exp(std::trunc(std::log(magnitude) - 1.0f));
    }
    return std::fabs(f - nearest) <= 200.0f * FLT_EPSILON * scale;
}

using Corner = std::array<float, 2>;
constexpr std::array<Corner, 4> kCorners = {Corner{0, 0}, Corner{1, 0}, Corner{0, 1}, Corner{1, 1}};

float Area(const Corner& p, const Corner& q, const Corner& r)
{
    return (q[0] - p[0]) * (r[1] - p[1]) - (r[0] - p[0]) * (q[1] - p[1]);
}

// The barycentric weights of (a, b) in the triangle of corners i, j, k; false when the point lies
// outside it or the triangle has no area.
bool Weigh(float a, float b, int i, int j, int k, float weights[4])
{
    const Corner point{a, b};
    const std::array<int, 3> corners{i, j, k};
    const float whole = Area(kCorners[i], kCorners[j], kCorners[k]);
    if (std::fabs(whole) <= kTolerance)
    {
        return false;
    }
    std::array<float, 3> ratios{};
    for (std::size_t n = 0; n < 3; ++n)
    {
        const float part = Area(point, kCorners[corners[(n + 1) % 3]], kCorners[corners[(n + 2) % 3]]);
        ratios[n] = std::fabs(part) <= kTolerance ? 0.0f : part / whole;
        if (ratios[n] < 0.0f || ratios[n] > 1.0f)
        {
            return false;
        }
    }
    const float sum = ratios[0] + ratios[1] + ratios[2];
    if (std::fabs(sum) <= kTolerance)
    {
        return false;
    }
    for (std::size_t n = 0; n < 3; ++n)
    {
        weights[corners[n]] = ratios[n] / sum;
    }
    return true;
}
} // namespace

int CCellMapping::ToCells(float tu, float tv, LONG& mu, LONG& mv, const bool blocked[4],
                          float weights[4]) const
{
    for (int corner = 0; corner < 4; ++corner)
    {
        weights[corner] = -1.0f;
    }
    const int step = m_cells.GetFrameStep();
    if (step <= 0)
    {
        return 0;
    }
    const int width = m_cells.GetWidth();
    const int height = m_cells.GetHeight();
    const float fu = (tu - static_cast<float>(m_cells.GetFrameU())) / static_cast<float>(step);
    const float fv = (tv - static_cast<float>(m_cells.GetFrameV())) / static_cast<float>(step);
    // Past the last row or column nothing maps; the test also keeps NaN and huge values out of the
    // integer conversions below.
    if (!(fu >= kBefore) || !(fv >= kBefore) || !(fu <= static_cast<float>(width)) ||
        !(fv <= static_cast<float>(height)))
    {
        return 0;
    }
    const float nu = std::round(fu);
    const float nv = std::round(fv);
    const int iu = static_cast<int>(nu);
    const int iv = static_cast<int>(nv);
    const bool wholeU = IsWhole(fu, nu) && iu < width;
    const bool wholeV = IsWhole(fv, nv) && iv < height;
    if (wholeU && wholeV)
    {
        mu = iu;
        mv = iv;
        weights[0] = 1.0f;
        return 1;
    }
    if (wholeU)
    {
        const int cv = static_cast<int>(std::trunc(fv));
        mu = iu;
        mv = cv;
        if (cv + 1 >= height || IsNull(iu, cv) || IsNull(iu, cv + 1))
        {
            return 0;
        }
        const float t = fv - static_cast<float>(cv);
        weights[0] = 1.0f - t;
        weights[2] = t;
        return 2;
    }
    const int cu = static_cast<int>(std::trunc(fu));
    if (wholeV)
    {
        mu = cu;
        mv = iv;
        if (cu + 1 >= width || IsNull(cu, iv) || IsNull(cu + 1, iv))
        {
            return 0;
        }
        const float t = fu - static_cast<float>(cu);
        weights[0] = 1.0f - t;
        weights[1] = t;
        return 2;
    }
    const int cv = static_cast<int>(std::trunc(fv));
    mu = cu;
    mv = cv;
    if (cu + 1 >= width || cv + 1 >= height)
    {
        return 0;
    }
    const float a = fu - static_cast<float>(cu);
    const float b = fv - static_cast<float>(cv);
    const bool excluded[4] = {blocked[0] || IsNull(cu, cv), blocked[1] || IsNull(cu + 1, cv),
                              blocked[2] || IsNull(cu, cv + 1), blocked[3] || IsNull(cu + 1, cv + 1)};
    bool found = false;
    if (!excluded[1] && !excluded[2])
    {
        if (!excluded[0] && a + b <= 1.0f)
        {
            found = Weigh(a, b, 0, 1, 2, weights);
        }
        if (!found && !excluded[3] && a + b >= 1.0f)
        {
            found = Weigh(a, b, 3, 2, 1, weights);
        }
    }
    if (!found && !excluded[0] && !excluded[3])
    {
        if (!excluded[1] && a >= b)
        {
            found = Weigh(a, b, 1, 3, 0, weights);
        }
        if (!found && !excluded[2] && b >= a)
        {
            found = Weigh(a, b, 2, 0, 3, weights);
        }
    }
    return found ? 3 : 0;
}

bool CCellMapping::ToNearestCell(float tu, float tv, LONG& mu, LONG& mv) const
{
    const bool none[4] = {false, false, false, false};
    float weights[4];
    LONG cu = -1;
    LONG cv = -1;
    const int result = ToCells(tu, tv, cu, cv, none, weights);
    if (result == 1)
    {
        mu = cu;
        mv = cv;
        return true;
    }
    int best = 0;
    for (int corner = 1; corner < 4 && result != 0; ++corner)
    {
        if (weights[corner] > weights[best])
        {
            best = corner;
        }
    }
    if (result == 0 || !(weights[best] > 0.0f))
    {
        mu = -1;
        mv = -1;
        return false;
    }
    mu = cu + best % 2;
    mv = cv + best / 2;
    return true;
}
