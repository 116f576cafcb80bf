#include "components/vxmodel/CSharedTopology.h"

#include <cfloat>
#include <cmath>

namespace
{
using Vector = vec3d<float, 0>;

Vector Between(const pnt3d<float, 0>& from, const pnt3d<float, 0>& to)
{
    return Vector{to.x - from.x, to.y - from.y, to.z - from.z, 0};
}

float Length(const Vector& v)
{
    return std::sqrt(v.i * v.i + v.j * v.j + v.k * v.k);
}

// A vector whose length is zero within 10 float ulps stays as it is.
Vector Normalized(const Vector& v)
{
    const float length = Length(v);
    if (length <= 10 * FLT_EPSILON)
    {
        return v;
    }
    return Vector{v.i / length, v.j / length, v.k / length, 0};
}

Vector Cross(const Vector& a, const Vector& b)
{
    return Vector{a.j * b.k - a.k * b.j, a.k * b.i - a.i * b.k, a.i * b.j - a.j * b.i, 0};
}
} // namespace

CLumpArrayEx<CTopologyVertex>& CSharedTopology::GetSharedVertexLumps(bool reset)
{
    if (reset)
    {
        m_vertices.RemoveAll();
    }
    return m_vertices;
}

CLumpArrayEx<CTopologyTriangle>& CSharedTopology::GetSharedTriangleLumps(bool reset)
{
    if (reset)
    {
        m_triangles.RemoveAll();
    }
    return m_triangles;
}

std::string CSharedTopology::TopologyOwnerGUID(const std::string& guid)
{
    if (!guid.empty())
    {
        m_owner = guid;
    }
    return m_owner;
}

void CSharedTopology::GetXYRange(float& xMin, float& xMax, float& yMin, float& yMax) const
{
    xMin = m_xMin;
    xMax = m_xMax;
    yMin = m_yMin;
    yMax = m_yMax;
}

void CSharedTopology::SetXYRange(float xMin, float xMax, float yMin, float yMax)
{
    m_xMin = xMin;
    m_xMax = xMax;
    m_yMin = yMin;
    m_yMax = yMax;
}

void CSharedTopology::Prepare()
{
    if (m_prepared)
    {
        return;
    }
    m_prepared = true;
    SetXYRange(FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX);
    m_vertices.RemoveAll();
    m_triangles.RemoveAll();
}

void CSharedTopology::ComputeTriangleNormals()
{
    m_averageDiagonal = 0;
    const std::uint32_t triangles = m_triangles.GetSize();
    const std::uint32_t vertices = m_vertices.GetSize();
    if (triangles == 0)
    {
        return;
    }
    m_triangles[0].normal = Vector{0, 0, 1, 0};
    float sum = 0;
    for (std::uint32_t i = 1; i < triangles; ++i)
    {
        CTopologyTriangle& triangle = m_triangles[i];
        const VXTriangle& corners = triangle.triangle;
        const auto inside = [vertices](LONG index)
        { return index >= 0 && static_cast<std::uint32_t>(index) < vertices; };
        if (!inside(corners.a) || !inside(corners.b) || !inside(corners.c))
        {
            return;
        }
        const auto& a = m_vertices[static_cast<std::uint32_t>(corners.a)].point;
        const auto& b = m_vertices[static_cast<std::uint32_t>(corners.b)].point;
        const auto& c = m_vertices[static_cast<std::uint32_t>(corners.c)].point;
        triangle.normal = Normalized(Cross(Normalized(Between(a, b)), Normalized(Between(a, c))));
        sum += Length(Between(b, c));
    }
    if (triangles > 1)
    {
        const float mean = sum / static_cast<float>(triangles - 1);
        m_averageDiagonal = mean >= 0 ? mean : 0;
    }
}
