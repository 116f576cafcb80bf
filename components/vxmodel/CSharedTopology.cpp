#include "components/vxmodel/CSharedTopology.h"

#include "components/vxmodel/IArchiveStream.h"
#include "components/vxmodel/StoreMethod.h"
#include "components/vxmodel/VXModelErrors.h"
#include "shared/system/Error.h"
#include "shared/system/ParallelBands.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <vector>

namespace
{
using Vector = vec3d<float, 0>;
// The fewest triangles a thread of their own is worth.
constexpr std::uint32_t kTrianglesPerBand = 65536;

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
    // A triangle naming a vertex outside the array ends the computation there.
    const auto inside = [vertices](LONG index)
    { return index >= 0 && static_cast<std::uint32_t>(index) < vertices; };
    std::uint32_t end = 1;
    while (end < triangles)
    {
        const VXTriangle& corners = m_triangles[end].triangle;
        if (!inside(corners.a) || !inside(corners.b) || !inside(corners.c))
        {
            break;
        }
        ++end;
    }
    // Bands of triangles on threads of their own, each summing its edges in double (a float sum
    // drifts by parts per thousand over a million triangles); the band sums are added in order.
    const std::uint32_t bands = UsableCores();
    std::vector<double> sums(bands, 0.0);
    ParallelBands(end - 1, kTrianglesPerBand, bands,
                  [&](std::uint32_t band, std::uint32_t first, std::uint32_t last)
                  {
                      double sum = 0;
                      for (std::uint32_t i = first + 1; i < last + 1; ++i)
                      {
                          CTopologyTriangle& triangle = m_triangles[i];
                          const VXTriangle& corners = triangle.triangle;
                          const auto& a = m_vertices[static_cast<std::uint32_t>(corners.a)].point;
                          const auto& b = m_vertices[static_cast<std::uint32_t>(corners.b)].point;
                          const auto& c = m_vertices[static_cast<std::uint32_t>(corners.c)].point;
                          triangle.normal = TriangleNormal(a, b, c);
                          sum += Length(Between(b, c));
                      }
                      sums[band] = sum;
                  });
    if (end < triangles)
    {
        return;
    }
    double sum = 0;
    for (const double part : sums)
    {
        sum += part;
    }
    if (triangles > 1)
    {
        const auto mean = static_cast<float>(sum / static_cast<double>(triangles - 1));
        m_averageDiagonal = mean >= 0 ? mean : 0;
    }
}

vec3d<float, 0> CSharedTopology::TriangleNormal(const pnt3d<float, 0>& a, const pnt3d<float, 0>& b,
                                                const pnt3d<float, 0>& c)
{
    return Normalized(Cross(Normalized(Between(a, b)), Normalized(Between(a, c))));
}

void CSharedTopology::ComputeVertexNormals(const std::set<std::uint32_t>& excluded)
{
    const std::uint32_t vertices = m_vertices.GetSize();
    const std::uint32_t triangles = m_triangles.GetSize();
    if (vertices == 0)
    {
        return;
    }
    m_vertices[0].normal = Vector{0, 0, 1, 0};
    for (std::uint32_t i = 1; i < vertices; ++i)
    {
        Vector& normal = m_vertices[i].normal;
        normal.i = normal.j = normal.k = 0;
    }
    for (std::uint32_t i = 1; i < triangles; ++i)
    {
        const CTopologyTriangle& triangle = m_triangles[i];
        const VXTriangle& corners = triangle.triangle;
        if (excluded.count(i) != 0 || Length(triangle.normal) <= 0.9f)
        {
            continue;
        }
        for (const LONG corner : {corners.a, corners.b, corners.c})
        {
            // A triangle of a damaged mesh may name a vertex that is not there.
            if (corner >= 0 && static_cast<std::uint32_t>(corner) < vertices)
            {
                Vector& normal = m_vertices[static_cast<std::uint32_t>(corner)].normal;
                normal.i += triangle.normal.i;
                normal.j += triangle.normal.j;
                normal.k += triangle.normal.k;
            }
        }
    }
    for (std::uint32_t i = 1; i < vertices; ++i)
    {
        Vector& normal = m_vertices[i].normal;
        const Vector unit = Normalized(normal);
        normal.i = unit.i;
        normal.j = unit.j;
        normal.k = unit.k;
    }
}

void CSharedTopology::ComputeNormals()
{
    ComputeTriangleNormals();
    ComputeVertexNormals({});
}

namespace
{
// How the stream holds one kind of mesh element: `Values` values of type Value per element, written
// and read `Chunk` elements with one call.
template <class Element> struct SStoredElement;

template <> struct SStoredElement<CTopologyVertex>
{
    using Value = FLOAT;
    static constexpr std::uint32_t kChunk = 3148;
    static constexpr std::size_t kValues = 5;
    static constexpr auto kPut = &IArchiveStream::put_Float;
    static constexpr auto kGet = &IArchiveStream::get_Float;
    static void Store(const CTopologyVertex& vertex, Value* values)
    {
        const Value stored[kValues] = {vertex.pixel.u, vertex.pixel.v, vertex.point.x, vertex.point.y,
                                       vertex.point.z};
        std::copy(std::begin(stored), std::end(stored), values);
    }
    static CTopologyVertex Load(const Value* values)
    {
        CTopologyVertex vertex;
        vertex.pixel = VXPixel{values[0], values[1]};
        vertex.point = pnt3d<float, 0>{values[2], values[3], values[4], 1};
        return vertex;
    }
};

template <> struct SStoredElement<CTopologyTriangle>
{
    using Value = LONG;
    static constexpr std::uint32_t kChunk = 6297;
    static constexpr std::size_t kValues = 3;
    static constexpr auto kPut = &IArchiveStream::put_Long;
    static constexpr auto kGet = &IArchiveStream::get_Long;
    static void Store(const CTopologyTriangle& triangle, Value* values)
    {
        values[0] = triangle.triangle.a;
        values[1] = triangle.triangle.b;
        values[2] = triangle.triangle.c;
    }
    static CTopologyTriangle Load(const Value* values)
    {
        return CTopologyTriangle{VXTriangle{values[0], values[1], values[2]}, {}};
    }
};

// The count, then every element, a chunk at a time.
// The format holds at most this many chunks of each kind of element.
constexpr std::uint32_t kMaxChunks = 1000;

template <class Element> bool FitsTheFormat(const CLumpArrayEx<Element>& elements)
{
    return elements.GetSize() <= SStoredElement<Element>::kChunk * kMaxChunks;
}

template <class Element> HRESULT WriteElements(IArchiveStream* stream, const CLumpArrayEx<Element>& elements)
{
    using Stored = SStoredElement<Element>;
    const std::uint32_t count = elements.GetSize();
    const LONG stored = static_cast<LONG>(count);
    HRESULT hr = stream->put_Long(1, &stored);
    std::vector<typename Stored::Value> values;
    for (std::uint32_t done = 0; SUCCEEDED(hr) && done < count;)
    {
        const std::uint32_t chunk = std::min(Stored::kChunk, count - done);
        values.resize(std::size_t{chunk} * Stored::kValues);
        for (std::uint32_t i = 0; i < chunk; ++i)
        {
            Stored::Store(elements[done + i], &values[std::size_t{i} * Stored::kValues]);
        }
        hr = (stream->*Stored::kPut)(static_cast<LONG>(values.size()), values.data());
        done += chunk;
    }
    return hr;
}

// Replaces the elements by the stream's count of them. The array grows a chunk at a time as the
// stream holds the elements, so a count past its end allocates no more than the stream's bytes.
template <class Element> HRESULT ReadElements(IArchiveStream* stream, CLumpArrayEx<Element>& elements)
{
    using Stored = SStoredElement<Element>;
    LONG count = 0;
    HRESULT hr = stream->get_Long(1, &count);
    if (FAILED(hr))
    {
        return hr;
    }
    if (count < 0)
    {
        return E_FAIL;
    }
    if (static_cast<std::uint32_t>(count) > Stored::kChunk * kMaxChunks)
    {
        return vxErrorIndexOutOfRange;
    }
    std::vector<typename Stored::Value> values;
    for (std::uint32_t done = 0; done < static_cast<std::uint32_t>(count);)
    {
        const std::uint32_t chunk = std::min(Stored::kChunk, static_cast<std::uint32_t>(count) - done);
        values.resize(std::size_t{chunk} * Stored::kValues);
        hr = (stream->*Stored::kGet)(static_cast<LONG>(values.size()), values.data());
        if (FAILED(hr))
        {
            return hr;
        }
        elements.SetSize(done + chunk);
        for (std::uint32_t i = 0; i < chunk; ++i)
        {
            elements[done + i] = Stored::Load(&values[std::size_t{i} * Stored::kValues]);
        }
        done += chunk;
    }
    return S_OK;
}
} // namespace

HRESULT CSharedTopology::WriteTopology(IArchiveStream* stream) const
{
    if (stream == nullptr)
    {
        return E_POINTER;
    }
    const std::uint64_t bytes = 8 + 4 * (SStoredElement<CTopologyVertex>::kValues * m_vertices.GetSize() +
                                         SStoredElement<CTopologyTriangle>::kValues * m_triangles.GetSize());
    // A mesh the format cannot hold is refused whole, before the stream is touched.
    if (!FitsTheFormat(m_vertices) || !FitsTheFormat(m_triangles))
    {
        return CStoreMethod::Fail(vxErrorIndexOutOfRange);
    }
    if (bytes > static_cast<std::uint64_t>(INT32_MAX))
    {
        return E_OUTOFMEMORY;
    }
    HRESULT hr = stream->put_Size(static_cast<LONG>(bytes));
    if (SUCCEEDED(hr))
    {
        hr = WriteElements(stream, m_vertices);
    }
    if (SUCCEEDED(hr))
    {
        hr = WriteElements(stream, m_triangles);
    }
    return SUCCEEDED(hr) ? hr : CStoreMethod::Fail(hr);
}

HRESULT CSharedTopology::ReadTopology(IArchiveStream* stream)
{
    if (stream == nullptr)
    {
        return E_POINTER;
    }
    m_vertices.RemoveAll();
    m_triangles.RemoveAll();
    HRESULT hr = ReadElements(stream, m_vertices);
    if (SUCCEEDED(hr))
    {
        hr = ReadElements(stream, m_triangles);
    }
    if (SUCCEEDED(hr) && !CornersInside())
    {
        hr = vxErrorIndexOutOfRange;
    }
    if (FAILED(hr))
    {
        // Nothing of a damaged mesh stays loaded.
        m_vertices.RemoveAll();
        m_triangles.RemoveAll();
        return CStoreMethod::Fail(hr);
    }
    ComputeNormals();
    return S_OK;
}

std::int32_t CSharedTopology::CullTriangles(double angle, float maxEdgeLength,
                                            std::set<std::uint32_t>& culled)
{
    const std::uint32_t vertices = m_vertices.GetSize();
    const std::uint32_t triangles = m_triangles.GetSize();
    if (vertices == 0 || triangles == 0)
    {
        auto* cause = new CError();
        cause->SetMessage("Bad counts: %u, %u", vertices, triangles);
        auto* failure = new CError(cause, "Error in CullTriangles");
        failure->SetFile("DataTopology");
        throw failure;
    }
    const double cosLimit = angle >= 0.0001 && angle <= 1.5707963267948966 ? std::cos(angle) : 0.0;
    const bool testLength = maxEdgeLength > 0.001f;
    if (!testLength && cosLimit < 0.001)
    {
        return 0;
    }
    const auto inside = [vertices](LONG index)
    { return index >= 0 && static_cast<std::uint32_t>(index) < vertices; };
    std::int32_t count = 0;
    for (std::uint32_t i = 1; i < triangles; ++i)
    {
        const CTopologyTriangle& triangle = m_triangles[i];
        if (cosLimit > triangle.normal.k)
        {
            culled.insert(i);
            ++count;
        }
        if (!testLength)
        {
            continue;
        }
        const VXTriangle& corners = triangle.triangle;
        // A triangle naming a vertex that is not there has no length to keep: it goes.
        if (!inside(corners.a) || !inside(corners.b) || !inside(corners.c))
        {
            culled.insert(i);
            ++count;
            continue;
        }
        const auto& a = m_vertices[static_cast<std::uint32_t>(corners.a)].point;
        const auto& b = m_vertices[static_cast<std::uint32_t>(corners.b)].point;
        const auto& c = m_vertices[static_cast<std::uint32_t>(corners.c)].point;
        if (Length(Between(a, b)) > maxEdgeLength || Length(Between(b, c)) > maxEdgeLength ||
            Length(Between(c, a)) > maxEdgeLength)
        {
            culled.insert(i);
            ++count;
        }
    }
    return count;
}

void CSharedTopology::Flip()
{
    const auto negate = [](vec3d<float, 0>& normal) { normal = {-normal.i, -normal.j, -normal.k, 0.0f}; };
    for (std::uint32_t t = 0; t < m_triangles.GetSize(); ++t)
    {
        CTopologyTriangle& triangle = m_triangles[t];
        std::swap(triangle.triangle.a, triangle.triangle.b);
        negate(triangle.normal);
    }
    for (std::uint32_t v = 0; v < m_vertices.GetSize(); ++v)
    {
        negate(m_vertices[v].normal);
    }
}

bool CSharedTopology::CornersInside() const
{
    const std::uint32_t vertices = m_vertices.GetSize();
    // 0 is the placeholder vertex, which a placeholder triangle names even in an empty vertex array.
    const auto inside = [&](LONG corner)
    { return corner == 0 || (corner > 0 && static_cast<std::uint32_t>(corner) < vertices); };
    for (std::uint32_t i = 0; i < m_triangles.GetSize(); ++i)
    {
        const VXTriangle& t = m_triangles[i].triangle;
        if (!inside(t.a) || !inside(t.b) || !inside(t.c))
        {
            return false;
        }
    }
    return true;
}
