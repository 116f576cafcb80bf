#include "components/vxmodel/CPierceRay.h"

#include <cfloat>
#include <cmath>

namespace
{
using Point = CPierceRay::Point;
using Normal = CPierceRay::Normal;

struct V3
{
    float x, y, z;
};

V3 Minus(const Point& a, const Point& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 Cross(const V3& a, const V3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const V3& a, const V3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 Normalized(const V3& v)
{
    const float length = std::sqrt(Dot(v, v));
    return length > 0.0f ? V3{v.x / length, v.y / length, v.z / length} : v;
}
// Zero within ten float ulps of 1.
bool IsZero(float value)
{
    return std::fabs(value) <= 10.0f * FLT_EPSILON;
}

// The weight of the corner opposite the edge a-b: c = (b - a) x d, num = c . (o - a), den =
// c . (p - a); false when it lies outside [0, 1] or cannot be formed.
bool CornerWeight(const Point& a, const Point& b, const Point& p, const Point& origin, const V3& d,
                  float& weight)
{
    const V3 c = Cross(Minus(b, a), d);
    const float num = Dot(c, Minus(origin, a));
    const float den = Dot(c, Minus(p, a));
    if (den >= 0.0f ? (num < 0.0f || num > den) : (num > 0.0f || num < den))
    {
        return false;
    }
    if (IsZero(num))
    {
        weight = 0.0f;
        return true;
    }
    if (IsZero(den))
    {
        return false;
    }
    weight = num / den;
    return true;
}
} // namespace

CPierceRay::CPierceRay(const Point& start, const Point& end) : m_origin(start)
{
    m_origin.w = 1;
    const V3 d = Minus(end, start);
    m_length = std::sqrt(Dot(d, d));
    const V3 unit = Normalized(d);
    m_direction = Normal{unit.x, unit.y, unit.z, 0};
}

bool CPierceRay::IntersectTriangleWeights(const Point& p0, const Point& p1, const Point& p2)
{
    const V3 d{m_direction.i, m_direction.j, m_direction.k};
    float w[3] = {0, 0, 0};
    if (!CornerWeight(p0, p1, p2, m_origin, d, w[2]) || !CornerWeight(p1, p2, p0, m_origin, d, w[0]) ||
        !CornerWeight(p2, p0, p1, m_origin, d, w[1]))
    {
        return false;
    }
    const float sum = w[0] + w[1] + w[2];
    if (!IsZero(sum - 1.0f))
    {
        if (IsZero(sum))
        {
            return false;
        }
        for (float& weight : w)
        {
            weight /= sum;
        }
    }
    const Point hit{w[0] * p0.x + w[1] * p1.x + w[2] * p2.x, w[0] * p0.y + w[1] * p1.y + w[2] * p2.y,
                    w[0] * p0.z + w[1] * p1.z + w[2] * p2.z, 1};
    const float t = Dot(Minus(hit, m_origin), d);
    if (t < 0.0f || t > m_length)
    {
        return false;
    }
    for (int corner = 0; corner < 3; ++corner)
    {
        m_weights[corner] = w[corner];
    }
    m_hit = hit;
    return true;
}

bool CPierceRay::IntersectTriangle(const Point& p0, const Point& p1, const Point& p2)
{
    if (!IntersectTriangleWeights(p0, p1, p2))
    {
        return false;
    }
    const V3 n = Normalized(Cross(Normalized(Minus(p1, p0)), Normalized(Minus(p2, p1))));
    m_normal = Normal{n.x, n.y, n.z, 0};
    return true;
}

VXPixel CPierceRay::Interpolate(const VXPixel& a, const VXPixel& b, const VXPixel& c) const
{
    return VXPixel{m_weights[0] * a.u + m_weights[1] * b.u + m_weights[2] * c.u,
                   m_weights[0] * a.v + m_weights[1] * b.v + m_weights[2] * c.v};
}

const CTopologyVertex* CPierceRay::Corners(const CLumpArrayEx<CTopologyVertex>& vertices,
                                           const CLumpArrayEx<CTopologyTriangle>& triangles, LONG index,
                                           const CTopologyVertex* corners[3]) const
{
    if (index < 1 || static_cast<std::uint32_t>(index) >= triangles.GetSize())
    {
        return nullptr;
    }
    const VXTriangle& triangle = triangles[static_cast<std::uint32_t>(index)].triangle;
    const LONG ids[3] = {triangle.a, triangle.b, triangle.c};
    for (int corner = 0; corner < 3; ++corner)
    {
        if (ids[corner] < 1 || static_cast<std::uint32_t>(ids[corner]) >= vertices.GetSize())
        {
            return nullptr;
        }
        corners[corner] = &vertices[static_cast<std::uint32_t>(ids[corner])];
    }
    return corners[0];
}

bool CPierceRay::PierceTriangle(const CLumpArrayEx<CTopologyVertex>& vertices,
                                const CLumpArrayEx<CTopologyTriangle>& triangles, LONG index, VXPixel& pixel)
{
    const CTopologyVertex* corners[3] = {};
    if (Corners(vertices, triangles, index, corners) == nullptr ||
        !IntersectTriangle(corners[0]->point, corners[1]->point, corners[2]->point))
    {
        return false;
    }
    pixel = Interpolate(corners[0]->pixel, corners[1]->pixel, corners[2]->pixel);
    return true;
}

bool CPierceRay::PierceTriangleTexture(const CLumpArrayEx<CTopologyVertex>& vertices,
                                       const CLumpArrayEx<CTopologyTriangle>& triangles, LONG index,
                                       VXPixel& pixel)
{
    const CTopologyVertex* corners[3] = {};
    if (Corners(vertices, triangles, index, corners) == nullptr ||
        !IntersectTriangleWeights(corners[0]->point, corners[1]->point, corners[2]->point))
    {
        return false;
    }
    pixel = Interpolate(corners[0]->pixel, corners[1]->pixel, corners[2]->pixel);
    return true;
}
