#include "components/vxmodel/CTopologyDecimation.h"

#include "components/vxmodel/CSharedTopology.h"
#include "components/vxmodel/CTriangleMeasure.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace
{
using Point = pnt3d<float, 0>;
using Normal = vec3d<float, 0>;

struct Vec
{
    double x;
    double y;
    double z;
};

Vec Sub(const Point& a, const Point& b)
{
    return Vec{static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y,
               static_cast<double>(a.z) - b.z};
}

Vec Cross(const Vec& a, const Vec& b)
{
    return Vec{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Dot(const Vec& a, const Vec& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

std::uint32_t Index(LONG corner)
{
    return static_cast<std::uint32_t>(corner);
}

// A triangle of the working set: its measure, and the removed vertices that rest on it.
struct TriangleRecord
{
    CTriangleMeasure measure;
    bool touched = false;
    bool deleted = false;
    std::vector<std::uint32_t> attached;
};

// A removed vertex as it was, and the triangle of the thinned surface it rests on.
struct RemovedPoint
{
    CTopologyVertex vertex;
    std::uint32_t triangle;
};

// Where the line through a point along its normal meets a triangle, and how far from the point.
struct Hit
{
    std::uint32_t triangle;
    double distance;
};

struct SavedTriangle
{
    std::uint32_t index;
    CTopologyTriangle triangle;
};

// The working data of one decimation, discarded with it.
class CDecimationRun
{
public:
    CDecimationRun(CSharedTopology& topology, float tolerance)
        : m_vertices(topology.GetSharedVertexLumps(false)),
          m_triangles(topology.GetSharedTriangleLumps(false)), m_tolerance(tolerance)
    {
    }

    bool CornersValid() const
    {
        const std::uint32_t count = m_vertices.GetSize();
        for (std::uint32_t t = 1; t < m_triangles.GetSize(); ++t)
        {
            const VXTriangle& c = m_triangles[t].triangle;
            for (const LONG corner : {c.a, c.b, c.c})
            {
                if (corner < 0 || Index(corner) >= count)
                {
                    return false;
                }
            }
        }
        return true;
    }

    void Prepare(bool preserveEdges)
    {
        const std::uint32_t vertexCount = m_vertices.GetSize();
        const std::uint32_t triangleCount = m_triangles.GetSize();
        m_fixed.assign(vertexCount, 0);
        // The placeholder is no vertex of the surface: it never moves.
        m_fixed[0] = 1;
        if (preserveEdges)
        {
            FixBorderVertices();
        }
        m_around.assign(vertexCount, {});
        m_records.resize(triangleCount);
        for (std::uint32_t t = 1; t < triangleCount; ++t)
        {
            const VXTriangle& c = m_triangles[t].triangle;
            for (const LONG corner : {c.a, c.b, c.c})
            {
                AddAround(Index(corner), t);
            }
            m_records[t].measure.m_triangle = t;
            m_records[t].measure.Compute(m_vertices, m_triangles);
        }
    }

    // One pass over the triangles from the thinnest; the number of edges collapsed.
    std::uint32_t Pass()
    {
        std::vector<CTriangleMeasure> order;
        order.reserve(m_records.size());
        for (std::uint32_t t = 1; t < m_records.size(); ++t)
        {
            if (m_records[t].deleted)
            {
                continue;
            }
            m_records[t].touched = false;
            // Degenerate triangles (cost -1) are never taken, nor those whose cost is not a number:
            // left in, a NaN would break the ordering the sort relies on.
            if (m_records[t].measure.m_ratio >= 0)
            {
                order.push_back(m_records[t].measure);
            }
        }
        std::sort(order.begin(), order.end(), CTriangleMeasure::RatioBefore);

        std::uint32_t collapsed = 0;
        for (const CTriangleMeasure& candidate : order)
        {
            if (m_records[candidate.m_triangle].touched)
            {
                continue;
            }
            const auto [p, q] =
                EdgeEnds(m_triangles[candidate.m_triangle].triangle, candidate.m_shortestEdge);
            if (p == q || m_fixed[p] != 0 || m_fixed[q] != 0)
            {
                continue;
            }
            if (Collapse(p, q))
            {
                ++collapsed;
            }
        }
        return collapsed;
    }

    // The live triangles in index order and the vertices they use, moved down in place; the map
    // tells where each vertex went.
    void Compact(CTopologyDecimation::RenumberingMap& map)
    {
        const std::uint32_t vertexCount = m_vertices.GetSize();
        map.SetSize(vertexCount);
        for (std::uint32_t v = 0; v < vertexCount; ++v)
        {
            map[v] = -1;
        }
        constexpr std::int32_t kKept = -2;
        map[0] = kKept;
        std::uint32_t kept = 1;
        for (std::uint32_t t = 1; t < m_triangles.GetSize(); ++t)
        {
            if (m_records[t].deleted)
            {
                continue;
            }
            const CTopologyTriangle triangle = m_triangles[t];
            m_triangles[kept++] = triangle;
            for (const LONG corner : {triangle.triangle.a, triangle.triangle.b, triangle.triangle.c})
            {
                map[Index(corner)] = kKept;
            }
        }
        m_triangles.SetSize(kept);

        std::uint32_t next = 0;
        for (std::uint32_t v = 0; v < vertexCount; ++v)
        {
            if (map[v] == kKept)
            {
                m_vertices[next] = m_vertices[v];
                map[v] = static_cast<std::int32_t>(next++);
            }
        }
        // Exactly the kept vertices: no slot past them is left to read as a vertex at the origin.
        m_vertices.SetSize(next);
        for (std::uint32_t t = 1; t < kept; ++t)
        {
            VXTriangle& c = m_triangles[t].triangle;
            c = VXTriangle{map[Index(c.a)], map[Index(c.b)], map[Index(c.c)]};
        }
    }

private:
    void FixBorderVertices()
    {
        std::vector<std::uint64_t> edges;
        edges.reserve(3 * static_cast<std::size_t>(m_triangles.GetSize()));
        for (std::uint32_t t = 1; t < m_triangles.GetSize(); ++t)
        {
            const VXTriangle& c = m_triangles[t].triangle;
            edges.push_back(EdgeKey(c.a, c.b));
            edges.push_back(EdgeKey(c.b, c.c));
            edges.push_back(EdgeKey(c.c, c.a));
        }
        std::sort(edges.begin(), edges.end());
        for (std::size_t i = 0; i < edges.size();)
        {
            std::size_t j = i + 1;
            while (j < edges.size() && edges[j] == edges[i])
            {
                ++j;
            }
            if (j - i == 1)
            {
                m_fixed[static_cast<std::uint32_t>(edges[i] >> 32)] = 1;
                m_fixed[static_cast<std::uint32_t>(edges[i] & 0xFFFFFFFFu)] = 1;
            }
            i = j;
        }
    }

    static std::uint64_t EdgeKey(LONG a, LONG b)
    {
        return (static_cast<std::uint64_t>(std::min(a, b)) << 32) |
               static_cast<std::uint64_t>(std::max(a, b));
    }

    // The shortest edge's ends: edge 0 is (a, c), 1 is (b, a), 2 is (c, b).
    static std::pair<std::uint32_t, std::uint32_t> EdgeEnds(const VXTriangle& c, std::int16_t edge)
    {
        switch (edge)
        {
        case 0:
            return {Index(c.a), Index(c.c)};
        case 1:
            return {Index(c.b), Index(c.a)};
        default:
            return {Index(c.c), Index(c.b)};
        }
    }

    static bool Contains(const std::vector<std::uint32_t>& list, std::uint32_t value)
    {
        return std::find(list.begin(), list.end(), value) != list.end();
    }

    void AddAround(std::uint32_t vertex, std::uint32_t triangle)
    {
        if (!Contains(m_around[vertex], triangle))
        {
            m_around[vertex].push_back(triangle);
        }
    }

    // The triangle's unit normal from its corners; none for a degenerate triangle.
    std::optional<Vec> UnitNormal(std::uint32_t t) const
    {
        const VXTriangle& c = m_triangles[t].triangle;
        const Point& a = m_vertices[Index(c.a)].point;
        const Vec n = Cross(Sub(m_vertices[Index(c.b)].point, a), Sub(m_vertices[Index(c.c)].point, a));
        const double length = std::sqrt(Dot(n, n));
        if (!(length > 0))
        {
            return std::nullopt;
        }
        return Vec{n.x / length, n.y / length, n.z / length};
    }

    // Of the triangles that the whole line through the vertex along its normal meets closer than
    // the tolerance, the nearest.
    std::optional<Hit> NearestHit(const CTopologyVertex& vertex,
                                  const std::vector<std::uint32_t>& triangles) const
    {
        const Vec direction{vertex.normal.i, vertex.normal.j, vertex.normal.k};
        const double directionLength = std::sqrt(Dot(direction, direction));
        if (!(directionLength > 0))
        {
            return std::nullopt;
        }
        std::optional<Hit> best;
        for (const std::uint32_t t : triangles)
        {
            const VXTriangle& c = m_triangles[t].triangle;
            const Point& a = m_vertices[Index(c.a)].point;
            const Vec e1 = Sub(m_vertices[Index(c.b)].point, a);
            const Vec e2 = Sub(m_vertices[Index(c.c)].point, a);
            const Vec h = Cross(direction, e2);
            const double det = Dot(e1, h);
            if (std::fabs(det) < 1e-18)
            {
                continue;
            }
            const Vec s = Sub(vertex.point, a);
            const double u = Dot(s, h) / det;
            const Vec k = Cross(s, e1);
            const double v = Dot(direction, k) / det;
            // Points on a shared edge hit both triangles rather than falling between them.
            constexpr double kSlack = 1e-6;
            if (u < -kSlack || v < -kSlack || u + v > 1 + kSlack)
            {
                continue;
            }
            const double distance = std::fabs(Dot(e2, k) / det) * directionLength;
            if (distance < m_tolerance && (!best || distance < best->distance))
            {
                best = Hit{t, distance};
            }
        }
        return best;
    }

    bool Collapse(std::uint32_t p, std::uint32_t q)
    {
        std::vector<std::uint32_t> removed;
        std::vector<std::uint32_t> updatedP;
        std::vector<std::uint32_t> updatedQ;
        for (const std::uint32_t t : m_around[p])
        {
            if (m_records[t].touched)
            {
                return false;
            }
            (Contains(m_around[q], t) ? removed : updatedP).push_back(t);
        }
        for (const std::uint32_t t : m_around[q])
        {
            if (m_records[t].touched)
            {
                return false;
            }
            if (!Contains(m_around[p], t))
            {
                updatedQ.push_back(t);
            }
        }

        const std::uint32_t m = m_vertices.GetSize();
        if (m >= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
        {
            return false;
        }
        const CTopologyVertex vp = m_vertices[p];
        const CTopologyVertex vq = m_vertices[q];
        CTopologyVertex midpoint;
        midpoint.pixel = VXPixel{(vp.pixel.u + vq.pixel.u) / 2, (vp.pixel.v + vq.pixel.v) / 2};
        midpoint.point = Point{(vp.point.x + vq.point.x) / 2, (vp.point.y + vq.point.y) / 2,
                               (vp.point.z + vq.point.z) / 2, 1};
        midpoint.normal = Normal{(vp.normal.i + vq.normal.i) / 2, (vp.normal.j + vq.normal.j) / 2,
                                 (vp.normal.k + vq.normal.k) / 2, 0};
        m_vertices.SetAtGrow(m, midpoint);

        std::vector<SavedTriangle> saved;
        saved.reserve(updatedP.size() + updatedQ.size());
        for (const auto* list : {&updatedP, &updatedQ})
        {
            for (const std::uint32_t t : *list)
            {
                saved.push_back({t, m_triangles[t]});
                VXTriangle& c = m_triangles[t].triangle;
                for (LONG* corner : {&c.a, &c.b, &c.c})
                {
                    if (Index(*corner) == p || Index(*corner) == q)
                    {
                        *corner = static_cast<LONG>(m);
                    }
                }
            }
        }

        std::vector<std::pair<std::uint32_t, std::uint32_t>> moved;
        std::optional<Hit> hitP;
        std::optional<Hit> hitQ;
        const bool accepted = ShapesKept(saved) && (hitP = NearestHit(vp, updatedP)).has_value() &&
                              (hitQ = NearestHit(vq, updatedQ)).has_value() &&
                              AttachedPointsKept(updatedP, updatedP, moved) &&
                              AttachedPointsKept(updatedQ, updatedQ, moved) &&
                              AttachedPointsKept(removed, Joined(updatedP, updatedQ), moved);
        if (!accepted)
        {
            for (const SavedTriangle& s : saved)
            {
                m_triangles[s.index] = s.triangle;
            }
            m_vertices.SetSize(m);
            return false;
        }

        m_around.emplace_back();
        m_fixed.push_back(0);
        for (const SavedTriangle& s : saved)
        {
            TriangleRecord& record = m_records[s.index];
            record.measure.Compute(m_vertices, m_triangles);
            record.touched = true;
            m_around[m].push_back(s.index);
        }
        for (const std::uint32_t t : removed)
        {
            m_records[t].deleted = true;
            m_records[t].touched = true;
            const VXTriangle& c = m_triangles[t].triangle;
            for (const LONG corner : {c.a, c.b, c.c})
            {
                auto& list = m_around[Index(corner)];
                list.erase(std::remove(list.begin(), list.end(), t), list.end());
            }
        }
        std::vector<std::uint32_t>().swap(m_around[p]);
        std::vector<std::uint32_t>().swap(m_around[q]);

        for (const auto& [point, triangle] : moved)
        {
            auto& from = m_records[m_removed[point].triangle].attached;
            from.erase(std::remove(from.begin(), from.end(), point), from.end());
            m_removed[point].triangle = triangle;
            m_records[triangle].attached.push_back(point);
        }
        for (const auto& [vertex, hit] : {std::pair{vp, *hitP}, std::pair{vq, *hitQ}})
        {
            m_records[hit.triangle].attached.push_back(static_cast<std::uint32_t>(m_removed.size()));
            m_removed.push_back({vertex, hit.triangle});
        }
        return true;
    }

    // Every changed triangle turns by at most 60 degrees and keeps the smallest cost; the new
    // normals are stored on the way.
    bool ShapesKept(const std::vector<SavedTriangle>& saved)
    {
        for (const SavedTriangle& s : saved)
        {
            const std::optional<Vec> normal = UnitNormal(s.index);
            if (!normal)
            {
                return false;
            }
            const Normal& old = s.triangle.normal;
            if (Dot(*normal, Vec{old.i, old.j, old.k}) < CTopologyDecimation::kMinimumTurnCosine)
            {
                return false;
            }
            m_triangles[s.index].normal = Normal{static_cast<float>(normal->x), static_cast<float>(normal->y),
                                                 static_cast<float>(normal->z), 0};
            CTriangleMeasure measure;
            measure.m_triangle = s.index;
            if (!measure.Compute(m_vertices, m_triangles) ||
                measure.m_ratio < CTopologyDecimation::kMinimumCost)
            {
                return false;
            }
        }
        return true;
    }

    // The vertices removed before onto the triangles `from` still rest on the triangles `onto` within
    // the tolerance; `moved` gets their new triangles. Those on a triangle the collapse removes are
    // checked against the changed triangles of both sides: left on a triangle that is gone, they
    // would never be checked again and later collapses could carry the surface away from them.
    bool AttachedPointsKept(const std::vector<std::uint32_t>& from, const std::vector<std::uint32_t>& onto,
                            std::vector<std::pair<std::uint32_t, std::uint32_t>>& moved) const
    {
        for (const std::uint32_t t : from)
        {
            for (const std::uint32_t point : m_records[t].attached)
            {
                const std::optional<Hit> hit = NearestHit(m_removed[point].vertex, onto);
                if (!hit)
                {
                    return false;
                }
                moved.emplace_back(point, hit->triangle);
            }
        }
        return true;
    }

    static std::vector<std::uint32_t> Joined(const std::vector<std::uint32_t>& a,
                                             const std::vector<std::uint32_t>& b)
    {
        std::vector<std::uint32_t> joined(a);
        joined.insert(joined.end(), b.begin(), b.end());
        return joined;
    }

    CLumpArrayEx<CTopologyVertex>& m_vertices;
    CLumpArrayEx<CTopologyTriangle>& m_triangles;
    const double m_tolerance;
    std::vector<char> m_fixed;
    std::vector<std::vector<std::uint32_t>> m_around;
    std::vector<TriangleRecord> m_records;
    std::vector<RemovedPoint> m_removed;
};
} // namespace

std::int32_t CTopologyDecimation::Decimate(float tolerance, long cycles, bool preserveEdges,
                                           RenumberingMap& map)
{
    CLumpArrayEx<CTopologyVertex>& vertices = m_topology.GetSharedVertexLumps(false);
    CLumpArrayEx<CTopologyTriangle>& triangles = m_topology.GetSharedTriangleLumps(false);
    CDecimationRun run(m_topology, tolerance);
    const std::uint32_t triangleCount = triangles.GetSize();
    // Every collapse adds one midpoint and removes at least one triangle: the map's largest size.
    const std::uint64_t largest = static_cast<std::uint64_t>(vertices.GetSize()) + triangleCount;
    if (triangleCount < 3 || !(tolerance > 0) || cycles < 1 || vertices.GetSize() == 0 ||
        !run.CornersValid() || largest > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
    {
        map.RemoveAll();
        return -1;
    }
    try
    {
        map.SetSize(static_cast<std::uint32_t>(largest));
    }
    catch (...)
    {
        map.RemoveAll();
        return static_cast<std::int32_t>(E_OUTOFMEMORY);
    }

    // The collapse checks compare with normals of the mesh as it is, whatever it was loaded with.
    m_topology.ComputeNormals();
    run.Prepare(preserveEdges);
    for (long pass = 0; pass < cycles; ++pass)
    {
        if (run.Pass() == 0)
        {
            break;
        }
    }
    run.Compact(map);
    m_topology.ComputeNormals();
    return static_cast<std::int32_t>(triangleCount - triangles.GetSize());
}
