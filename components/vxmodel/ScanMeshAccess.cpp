#include "components/vxmodel/CScan.h"

#include "compat/com/ComError.h"
#include "components/vxmodel/CTriangleStrips.h"
#include "shared/system/Error.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// Mesh access: counts, single vertices and triangles, blocks of them, topologies put in chunks,
// triangle strips, a triangle's normal, the surface area and the flip of the orientation.
//
// Vertex position p is element p of the loaded vertex array; triangle position p is element p + 1 of
// the loaded triangle array, whose element 0 is the placeholder. Points cross the interface in model
// units and are kept in inches.

namespace
{
LONG TriangleCountOf(const CLumpArrayEx<CTopologyTriangle>& triangles)
{
    return triangles.GetSize() > 0 ? static_cast<LONG>(triangles.GetSize() - 1) : 0;
}

bool CornersWithin(const VXTriangle& triangle, std::int64_t vertexCount)
{
    const auto within = [vertexCount](LONG corner) { return corner >= 0 && corner < vertexCount; };
    return within(triangle.a) && within(triangle.b) && within(triangle.c);
}

VXVertex ToClient(const CTopologyVertex& stored, float upi)
{
    return VXVertex{stored.pixel.u,       stored.pixel.v,  stored.point.x * upi, stored.point.y * upi,
                    stored.point.z * upi, stored.normal.i, stored.normal.j,      stored.normal.k};
}

// Points the vertex's texture coordinate and point (times `scale`) are stored; the normal only when
// `withNormal`, as a put topology gets its normals from the topology processing.
void FromClient(const VXVertex& vertex, float scale, bool withNormal, CTopologyVertex& stored)
{
    stored.pixel = {vertex.u, vertex.v};
    stored.point.x = vertex.x * scale;
    stored.point.y = vertex.y * scale;
    stored.point.z = vertex.z * scale;
    if (withNormal)
    {
        stored.normal.i = vertex.i;
        stored.normal.j = vertex.j;
        stored.normal.k = vertex.k;
    }
}

// A count of the strip list as a LONG; false when it does not fit.
bool ToLong(std::size_t value, LONG& out)
{
    if (value > static_cast<std::size_t>(INT32_MAX))
    {
        return false;
    }
    out = static_cast<LONG>(value);
    return true;
}

// One step of putting a topology: an exception inside it becomes a new error with the step's message
// (and count, when it has one), the step's line and this file, the caught error as its cause.
template <class Work> void ScanGuarded(std::int32_t line, const char* format, std::int64_t value, Work work)
{
    const auto make = [&](CError* cause)
    {
        auto* failure = new CError(cause);
        failure->SetMessage(format, static_cast<int>(value));
        failure->SetLine(line);
        failure->SetFile("Scan");
        return failure;
    };
    try
    {
        work();
    }
    catch (CError* cause)
    {
        throw make(cause);
    }
    catch (const _com_error& error)
    {
        CError* failure = make(nullptr);
        failure->AppendString(": %s", error.Description().empty() ? error.ErrorMessage()
                                                                  : error.Description().c_str());
        throw failure;
    }
    catch (...)
    {
        CError* failure = make(nullptr);
        failure->AppendString(" (...)");
        throw failure;
    }
}
} // namespace

HRESULT CScan::put_VertexCount(LONG count)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::put_VertexCount [count = %d]", static_cast<int>(count));
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            // A negative count would become a huge unsigned size.
            if (count < 0)
            {
                return CStoreMethod::Fail(vxErrorInvalidArgument);
            }
            HRESULT hr = LoadTopology(0);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            const CModelUpdateScope<CScan> scope(this, vxUpdateTopology, vxScan, EventsEnabled());
            Topology().GetSharedVertexLumps(false).SetSize(static_cast<std::uint32_t>(count));
            hr = _doUpdateCounts();
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            hr = _doInvalidateLOD();
            return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
        });
}

HRESULT CScan::put_TriangleCount(LONG count)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::put_TriangleCount [count = %d]", static_cast<int>(count));
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (count < 0 || count == INT32_MAX)
            {
                return CStoreMethod::Fail(vxErrorInvalidArgument);
            }
            HRESULT hr = LoadTopology(0);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            const CModelUpdateScope<CScan> scope(this, vxUpdateTopology, vxScan, EventsEnabled());
            auto& triangles = Topology().GetSharedTriangleLumps(false);
            triangles.SetSize(static_cast<std::uint32_t>(count) + 1);
            triangles[0] = CTopologyTriangle{};
            hr = _doUpdateCounts();
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            hr = _doInvalidateLOD();
            return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
        });
}

HRESULT CScan::get_Vertex(LONG pos, VXVertex* pVertex)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::get_Vertex [pos = %d]", static_cast<int>(pos));
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pVertex == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::get_Vertex (pVertex)");
            }
            HRESULT hr = LoadTopology(0);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            const auto& vertices = Topology().GetSharedVertexLumps(false);
            if (pos < 0 || static_cast<std::uint32_t>(pos) >= vertices.GetSize())
            {
                return MarkerPositionOutOfRange(trace, u"CScan::get_Vertex (pos)");
            }
            float upi = 1.0f;
            hr = ElementUnitsPerInch(Model(), upi);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            *pVertex = ToClient(vertices[static_cast<std::uint32_t>(pos)], upi);
            return S_OK;
        });
}

HRESULT CScan::putref_Vertex(LONG pos, VXVertex vertex)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::putref_Vertex [pos = %d]", static_cast<int>(pos));
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            HRESULT hr = LoadTopology(0);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            auto& vertices = Topology().GetSharedVertexLumps(false);
            if (pos < 0 || static_cast<std::uint32_t>(pos) >= vertices.GetSize())
            {
                return MarkerPositionOutOfRange(trace, u"CScan::putref_Vertex (pos)");
            }
            const CModelUpdateScope<CScan> scope(this, vxUpdateTopology, vxScan, EventsEnabled());
            float upi = 1.0f;
            hr = ElementUnitsPerInch(Model(), upi);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            FromClient(vertex, 1.0f / upi, true, vertices[static_cast<std::uint32_t>(pos)]);
            hr = _doInvalidateLOD();
            return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
        });
}

HRESULT CScan::GetVertices(LONG nElems, VXVertex* pVertices)
{
    return GetVerticesEx(0, nElems, pVertices);
}

HRESULT CScan::GetVerticesEx(LONG nStart, LONG nElems, VXVertex* pVertices)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::GetVerticesEx");
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pVertices == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::GetVerticesEx (pVertices)");
            }
            LogGuid(trace, u"Get vertices for scan \"%s\".", 2);
            HRESULT hr = LoadTopology(0);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            float upi = 1.0f;
            hr = ElementUnitsPerInch(Model(), upi);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            const auto& vertices = Topology().GetSharedVertexLumps(false);
            const std::int64_t count = vertices.GetSize();
            if (nStart < 0 || nStart >= count)
            {
                return MarkerPositionOutOfRange(trace, u"CScan::GetVerticesEx (nStart)");
            }
            const std::int64_t end =
                std::min<std::int64_t>(std::int64_t{nStart} + std::max<LONG>(nElems, 0), count);
            for (std::int64_t i = nStart; i < end; ++i)
            {
                pVertices[i - nStart] = ToClient(vertices[static_cast<std::uint32_t>(i)], upi);
            }
            return end - nStart != nElems ? S_FALSE : S_OK;
        });
}

HRESULT CScan::get_Triangle(LONG pos, VXTriangle* pTriangle)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::get_Triangle [pos = %d]", static_cast<int>(pos));
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pTriangle == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::get_Triangle (pTriangle)");
            }
            const HRESULT hr = LoadTopology(0);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            const auto& triangles = Topology().GetSharedTriangleLumps(false);
            if (pos < 0 || pos >= TriangleCountOf(triangles))
            {
                return MarkerPositionOutOfRange(trace, u"CScan::get_Triangle (pos)");
            }
            *pTriangle = triangles[static_cast<std::uint32_t>(pos) + 1].triangle;
            return S_OK;
        });
}

HRESULT CScan::putref_Triangle(LONG pos, VXTriangle triangle)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::putref_Triangle [pos = %d]", static_cast<int>(pos));
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            HRESULT hr = LoadTopology(0);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            auto& triangles = Topology().GetSharedTriangleLumps(false);
            if (pos < 0 || pos >= TriangleCountOf(triangles))
            {
                return MarkerPositionOutOfRange(trace, u"CScan::putref_Triangle (pos)");
            }
            // A corner outside the vertex list would be followed later by every mesh operation.
            if (!CornersWithin(triangle, Topology().GetSharedVertexLumps(false).GetSize()))
            {
                return MarkerPositionOutOfRange(trace, u"CScan::putref_Triangle (triangle)");
            }
            const CModelUpdateScope<CScan> scope(this, vxUpdateTopology, vxScan, EventsEnabled());
            CTopologyTriangle& stored = triangles[static_cast<std::uint32_t>(pos) + 1];
            stored.triangle = triangle;
            stored.normal = {0.0f, 0.0f, 0.0f, 0.0f};
            hr = _doInvalidateLOD();
            return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
        });
}

HRESULT CScan::GetTriangles(LONG nElems, VXTriangle* pTriangles)
{
    return GetTrianglesEx(0, nElems, pTriangles);
}

HRESULT CScan::GetTrianglesEx(LONG nStart, LONG nElems, VXTriangle* pTriangles)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::GetTrianglesEx");
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pTriangles == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::GetTrianglesEx (pTriangles)");
            }
            LogGuid(trace, u"Get triangles for scan \"%s\".", 2);
            const HRESULT hr = LoadTopology(0);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            const auto& triangles = Topology().GetSharedTriangleLumps(false);
            const std::int64_t count = TriangleCountOf(triangles);
            if (nStart < 0 || nStart >= count)
            {
                return MarkerPositionOutOfRange(trace, u"CScan::GetTrianglesEx (nStart)");
            }
            const std::int64_t end =
                std::min<std::int64_t>(std::int64_t{nStart} + std::max<LONG>(nElems, 0), count);
            for (std::int64_t i = nStart; i < end; ++i)
            {
                pTriangles[i - nStart] = triangles[static_cast<std::uint32_t>(i) + 1].triangle;
            }
            return end - nStart != nElems ? S_FALSE : S_OK;
        });
}

HRESULT CScan::PutTopology(LONG nVertices, VXVertex* pVertices, LONG nTriangles, VXTriangle* pTriangles)
{
    if (PutTopologyEx(nVertices, 0, nVertices, pVertices, nTriangles, 0, nTriangles, pTriangles) != S_OK)
    {
        return E_FAIL;
    }
    return ProcessTopology(1, 1, 0);
}

HRESULT CScan::PutTopologyEx(LONG nTotalVertices, LONG nVerticesStart, LONG nVertices, VXVertex* pVertices,
                             LONG nTotalTriangles, LONG nTrianglesStart, LONG nTriangles,
                             VXTriangle* pTriangles)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::PutTopologyEx");
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pVertices == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::PutTopologyEx (pVertices)");
            }
            if (pTriangles == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::PutTopologyEx (pTriangles)");
            }
            // The sums are taken in 64 bits, so that a start near the top of the range cannot wrap.
            // The triangle total also needs room for the placeholder.
            const bool countsValid = nTotalVertices >= 0 && nVerticesStart >= 0 && nVertices >= 0 &&
                                     nTotalTriangles >= 0 && nTrianglesStart >= 0 && nTriangles >= 0 &&
                                     nTotalVertices >= std::int64_t{nVerticesStart} + nVertices &&
                                     nTotalTriangles >= std::int64_t{nTrianglesStart} + nTriangles &&
                                     nTotalTriangles < INT32_MAX;
            if (!countsValid)
            {
                return CStoreMethod::Fail(vxErrorInvalidArgument);
            }
            // Corners index the vertices of the same put; one outside them is refused before anything
            // changes, as every later mesh operation would follow it.
            for (LONG i = 0; i < nTriangles; ++i)
            {
                if (!CornersWithin(pTriangles[i], nTotalVertices))
                {
                    return MarkerPositionOutOfRange(trace, u"CScan::PutTopologyEx (pTriangles)");
                }
            }
            LogGuid(trace, u"Putting topology into scan \"%s\".", 2);
            m_bInitialized = 0;
            // The mesh put is this scan's, whoever held the arrays before: the reprocessing that
            // follows a put loads the scan's mesh and must find it, not read the stored one over it.
            TakeTopology();
            auto& vertices = Topology().GetSharedVertexLumps(false);
            auto& triangles = Topology().GetSharedTriangleLumps(false);
            ScanGuarded(719, "Error allocating memory for %d vertices", nTotalVertices,
                        [&] { vertices.SetSize(static_cast<std::uint32_t>(nTotalVertices)); });
            ScanGuarded(732, "Error copying input vertices", -1,
                        [&]
                        {
                            for (LONG i = 0; i < nVertices; ++i)
                            {
                                FromClient(pVertices[i], 1.0f, false,
                                           vertices[static_cast<std::uint32_t>(nVerticesStart + i)]);
                            }
                        });
            ScanGuarded(735, "Error allocating memory for %d triangles", nTotalTriangles + 1,
                        [&] { triangles.SetSize(static_cast<std::uint32_t>(nTotalTriangles) + 1); });
            ScanGuarded(743, "Error copying input triangles", -1,
                        [&]
                        {
                            for (LONG i = 0; i < nTriangles; ++i)
                            {
                                triangles[static_cast<std::uint32_t>(nTrianglesStart + i) + 1].triangle =
                                    pTriangles[i];
                            }
                        });
            return S_OK;
        });
}

HRESULT CScan::GetTristrips(LONG maxElems, LONG* pTristrips, LONG* pnElems)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::GetTristrips [maxElems = %d]", static_cast<int>(maxElems));
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            LogGuid(trace, u"Get tristrips for scan \"%s\".", 2);
            if (maxElems == 0)
            {
                m_pTristrips.reset();
                return S_OK;
            }
            if (pnElems != nullptr)
            {
                *pnElems = 0;
            }
            const HRESULT hr = LoadTopology(0);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            const auto& triangles = Topology().GetSharedTriangleLumps(false);
            const std::uint32_t vertexCount = Topology().GetSharedVertexLumps(false).GetSize();
            if (pTristrips != nullptr && pnElems != nullptr)
            {
                m_pTristrips.reset();
                return CTriangleStrips::Export(triangles, vertexCount, maxElems, pTristrips, pnElems) > 0
                           ? S_OK
                           : S_FALSE;
            }
            auto strips = std::make_unique<CTriangleStrips::StripList>();
            const bool built = CTriangleStrips::Build(triangles, vertexCount, *strips);
            m_pTristrips = std::move(strips);
            return built ? S_OK : S_FALSE;
        });
}

HRESULT CScan::GetTristripCount(LONG* pnCount)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::GetTristripCount");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pnCount == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::GetTristripCount (pnCount)");
            }
            *pnCount = 0;
            if (!m_pTristrips)
            {
                return S_FALSE;
            }
            return ToLong(m_pTristrips->size(), *pnCount) ? S_OK : E_FAIL;
        });
}

HRESULT CScan::GetTristripLength(LONG nIndex, LONG* pnLength)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::GetTristripLength");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pnLength == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::GetTristripLength (pnLength)");
            }
            *pnLength = 0;
            if (!m_pTristrips)
            {
                return S_FALSE;
            }
            LONG count = 0;
            if (!ToLong(m_pTristrips->size(), count))
            {
                return E_FAIL;
            }
            if (nIndex < 0 || nIndex >= count)
            {
                return S_FALSE;
            }
            return ToLong((*m_pTristrips)[static_cast<std::size_t>(nIndex)].size(), *pnLength) ? S_OK
                                                                                               : E_FAIL;
        });
}

HRESULT CScan::GetTristrip(LONG nIndex, LONG* pStrip, LONG* pStripLen)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::GetTristrip");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pStripLen == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::GetTristrip (pStripLen)");
            }
            if (!m_pTristrips)
            {
                return S_FALSE;
            }
            LONG count = 0;
            if (!ToLong(m_pTristrips->size(), count) || nIndex < 0 || nIndex >= count)
            {
                return E_FAIL;
            }
            const auto& strip = (*m_pTristrips)[static_cast<std::size_t>(nIndex)];
            LONG length = 0;
            if (!ToLong(strip.size(), length))
            {
                return E_FAIL;
            }
            if (length > *pStripLen)
            {
                *pStripLen = length;
                return S_FALSE;
            }
            if (length > 0 && pStrip == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::GetTristrip (pStrip)");
            }
            std::copy(strip.begin(), strip.end(), pStrip);
            return S_OK;
        });
}

HRESULT CScan::get_TriangleNormal(LONG pos, VXVector* pNormal)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::get_TriangleNormal [pos = %d]", static_cast<int>(pos));
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pNormal == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::get_TriangleNormal (pNormal)");
            }
            const HRESULT loaded = LoadTopology(0);
            if (FAILED(loaded))
            {
                return CStoreMethod::Fail(*this, loaded);
            }
            const auto& triangles = Topology().GetSharedTriangleLumps(false);
            if (pos < 0 || pos >= TriangleCountOf(triangles))
            {
                return MarkerPositionOutOfRange(trace, u"CScan::get_TriangleNormal (pos)");
            }
            const auto& normal = triangles[static_cast<std::uint32_t>(pos) + 1].normal;
            *pNormal = {normal.i, normal.j, normal.k};
            return UnloadIfLoaded(loaded);
        });
}

HRESULT CScan::get_SurfaceArea(double* pArea)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::get_SurfaceArea");
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pArea == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::get_SurfaceArea (pArea)");
            }
            const HRESULT loaded = LoadTopology(0);
            if (FAILED(loaded))
            {
                return CStoreMethod::Fail(*this, loaded);
            }
            *pArea = 0.0;
            const auto& vertices = Topology().GetSharedVertexLumps(false);
            const auto& triangles = Topology().GetSharedTriangleLumps(false);
            double sum = 0.0;
            for (std::uint32_t t = 1; t < triangles.GetSize(); ++t)
            {
                const VXTriangle& corners = triangles[t].triangle;
                // A triangle left behind by a smaller vertex count has nothing to measure.
                if (!CornersWithin(corners, vertices.GetSize()))
                {
                    continue;
                }
                const auto& a = vertices[static_cast<std::uint32_t>(corners.a)].point;
                const auto& b = vertices[static_cast<std::uint32_t>(corners.b)].point;
                const auto& c = vertices[static_cast<std::uint32_t>(corners.c)].point;
                const float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
                const float e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
                const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                    e1[0] * e2[1] - e1[1] * e2[0]};
                const float squared = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
                sum += std::sqrt(squared);
            }
            *pArea = sum * 0.5;
            trace.LogResult(u"surface area = %f", *pArea, 1);
            return UnloadIfLoaded(loaded);
        });
}

HRESULT CScan::Flip()
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::Flip");
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            const HRESULT loaded = LoadTopology(0);
            if (FAILED(loaded))
            {
                return CStoreMethod::Fail(*this, loaded);
            }
            Topology().Flip();
            return UnloadIfLoaded(loaded);
        });
}

HRESULT CScan::GetRawTopology(LONG, LONG, VXVertex*, LONG*, LONG, VXTriangle*, LONG*)
{
    return vxErrorNotImplemented;
}

HRESULT CScan::GetDecimated(float, LONG, LONG, LONG, VXVertex*, LONG*, LONG, VXTriangle*, LONG*)
{
    return vxErrorNoInterface;
}

HRESULT CScan::_doGetVertexTriangleCount(LONG* pnVertices, LONG* pnTriangles, LONG* pnAttachedVertices,
                                         LONG* pnAttachedTriangles)
{
    CMethodTrace trace(this, u"CScan::_doGetVertexTriangleCount");
    const std::pair<LONG*, const OLECHAR*> outputs[] = {
        {pnVertices, u"CScan::_doGetVertexTriangleCount (pnVertices)"},
        {pnTriangles, u"CScan::_doGetVertexTriangleCount (pnTriangles)"},
        {pnAttachedVertices, u"CScan::_doGetVertexTriangleCount (pnAttachedVertices)"},
        {pnAttachedTriangles, u"CScan::_doGetVertexTriangleCount (pnAttachedTriangles)"}};
    for (const auto& [output, text] : outputs)
    {
        if (output == nullptr)
        {
            return CStoreMethod::InvalidPointer(trace, text);
        }
    }
    for (const auto& output : outputs)
    {
        *output.first = 0;
    }
    if (AnotherMeshLoaded())
    {
        HRESULT hr = _doReadStoredCounts();
        if (FAILED(hr))
        {
            return CStoreMethod::Fail(*this, hr);
        }
    }
    else
    {
        HRESULT hr = LoadTopology(0);
        if (FAILED(hr))
        {
            return CStoreMethod::Fail(*this, hr);
        }
        hr = _doUpdateCounts();
        if (FAILED(hr))
        {
            return CStoreMethod::Fail(*this, hr);
        }
    }
    *pnVertices = static_cast<LONG>(m_properties.vertexCount);
    *pnTriangles = static_cast<LONG>(m_properties.triangleCount);
    *pnAttachedVertices = static_cast<LONG>(m_properties.attachedVertexCount);
    *pnAttachedTriangles = static_cast<LONG>(m_properties.attachedTriangleCount);
    return S_OK;
}

bool CScan::AnotherMeshLoaded()
{
    const std::string owner = Topology().TopologyOwnerGUID({});
    return owner != m_properties.guid && owner != CSharedTopology::kUninitialized &&
           owner != CSharedTopology::kUnloaded && owner != CSharedTopology::kClosed &&
           owner != CSharedTopology::kReadError;
}

HRESULT CScan::_doReadStoredCounts()
{
    LONG vertices = 0;
    LONG triangles = 0;
    HRESULT readResult = S_OK;
    const HRESULT hr = ReadDataImpl(
        u"Topology",
        [&](IArchiveStream* stream)
        {
            HRESULT step = stream->get_Long(1, &vertices);
            if (SUCCEEDED(step) && vertices > 0)
            {
                // Each stored vertex is five floats: the triangle count follows them.
                const std::int64_t offset = 4 + std::int64_t{20} * vertices;
                step = offset > std::numeric_limits<LONG>::max() ? vxErrorIndexOutOfRange
                                                                 : stream->Seek(static_cast<LONG>(offset));
            }
            if (SUCCEEDED(step))
            {
                step = stream->get_Long(1, &triangles);
            }
            if (SUCCEEDED(step) && (vertices < 0 || triangles < 0))
            {
                step = vxErrorIndexOutOfRange;
            }
            return step;
        },
        &readResult);
    if (FAILED(hr))
    {
        return hr;
    }
    if (hr == S_FALSE)
    {
        vertices = 0;
        triangles = 0;
    }
    else if (FAILED(readResult))
    {
        return readResult;
    }
    CacheCounts(static_cast<std::uint32_t>(vertices), static_cast<std::uint32_t>(triangles));
    return S_OK;
}

HRESULT CScan::_doGetConnectedTriangles(LONG mu, LONG mv, CVXLUTIndex& first, CLumpArrayEx<CVXLUTIndex>& list)
{
    CMethodTrace trace(this, u"CScan::_doGetConnectedTriangles");
    const auto& cells = m_dataVertexLUT.m_cells;
    if (mu < 0 || mv < 0 || mu >= cells.GetWidth() || mv >= cells.GetHeight())
    {
        return S_FALSE;
    }
    const int vertex = cells.GetAt(mu, mv, 0);
    if (vertex <= 0)
    {
        return S_FALSE;
    }
    first = {mu, mv, 0, -1};
    const auto& triangles = Topology().GetSharedTriangleLumps(false);
    const auto uses = [&](LONG t)
    {
        if (t <= 0 || static_cast<std::uint32_t>(t) >= triangles.GetSize())
        {
            return false;
        }
        const VXTriangle& corners = triangles[static_cast<std::uint32_t>(t)].triangle;
        return corners.a == vertex || corners.b == vertex || corners.c == vertex;
    };
    const auto& quads = m_dataTriangleLUT.m_cells;
    for (LONG x = std::max<LONG>(mu - 1, 0); x < std::min<LONG>(mu + 1, quads.GetWidth()); ++x)
    {
        for (LONG y = std::max<LONG>(mv - 1, 0); y < std::min<LONG>(mv + 1, quads.GetHeight()); ++y)
        {
            for (LONG layer = 0; layer < 2; ++layer)
            {
                if (uses(quads.GetAt(x, y, layer)))
                {
                    list.SetAtGrow(list.GetSize(), CVXLUTIndex{x, y, layer, -1});
                }
            }
        }
    }
    const auto& zipper = m_dataTriangleLUT.m_indices;
    for (std::uint32_t j = 0; j < zipper.GetSize(); ++j)
    {
        if (uses(zipper[j]))
        {
            list.SetAtGrow(list.GetSize(), CVXLUTIndex{-1, -1, -1, static_cast<std::int32_t>(j)});
        }
    }
    return S_OK;
}

HRESULT CScan::UnloadIfLoaded(HRESULT loaded)
{
    if (loaded != S_OK)
    {
        return S_OK;
    }
    const HRESULT hr = UnloadTopology(0);
    return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
}

void CScan::LogGuid(CMethodTrace& trace, const OLECHAR* format, int level)
{
    const std::u16string guid(m_properties.guid.begin(), m_properties.guid.end());
    trace.LogResult(format, guid.c_str(), level);
}
