#include "components/vxmodel/CScan.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

// Vertex disabling and edge counts. Disabling marks, it does not remove: a disabled vertex's entry in
// the vertex look-up table, and the entries of its triangles in the triangle look-up table, become
// their negated indices; the rebuild of the topology later drops what is marked. The marks live only
// in the loaded look-up tables, so the disabling methods leave the topology loaded.

namespace
{
constexpr std::uint32_t kConnectedLumpSize = 16384;
constexpr std::uint32_t kIndexLumpSize = 65536;

template <class T> T Disabled(T value)
{
    return value < 0 ? value : -value;
}

// Replaces the first entry equal to `value` by its negation.
void DisableFirst(CLumpArrayEx<LONG>& indices, LONG value)
{
    for (std::uint32_t i = 0; i < indices.GetSize(); ++i)
    {
        if (indices[i] == value)
        {
            indices[i] = -value;
            return;
        }
    }
}
} // namespace

HRESULT CScan::DisableVertexM(LONG mu, LONG mv)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::DisableVertexM");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            HRESULT hr = LoadTopology(1);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            auto& cells = m_dataVertexLUT.m_cells;
            if (mu < 0 || mv < 0 || mu >= cells.GetWidth() || mv >= cells.GetHeight())
            {
                return S_FALSE;
            }
            CVXLUTIndex first;
            CLumpArrayEx<CVXLUTIndex> connected(kConnectedLumpSize);
            hr = _doGetConnectedTriangles(mu, mv, first, connected);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            if (hr == S_FALSE)
            {
                return S_FALSE;
            }
            cells.SetAt(first.x, first.y, 0, Disabled(cells.GetAt(first.x, first.y, 0)));
            auto& quads = m_dataTriangleLUT.m_cells;
            auto& zipper = m_dataTriangleLUT.m_indices;
            for (std::uint32_t i = 0; i < connected.GetSize(); ++i)
            {
                const CVXLUTIndex& entry = connected[i];
                if (entry.zipperIndex == -1)
                {
                    quads.SetAt(entry.x, entry.y, entry.layer,
                                Disabled(quads.GetAt(entry.x, entry.y, entry.layer)));
                }
                else
                {
                    const auto j = static_cast<std::uint32_t>(entry.zipperIndex);
                    zipper[j] = Disabled(zipper[j]);
                }
            }
            return S_OK;
        });
}

HRESULT CScan::DisableVertexT(float /*tu*/, float /*tv*/)
{
    return E_NOTIMPL;
}

HRESULT CScan::DisableVertex(VXPixel* /*pPixel*/)
{
    return E_NOTIMPL;
}

HRESULT CScan::DisableVertexI(LONG pos)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::DisableVertexI [pos = %d]", static_cast<int>(pos));
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            HRESULT hr = LoadTopology(1);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            const std::uint32_t count = Topology().GetSharedVertexLumps(false).GetSize();
            if (pos < 1 || static_cast<std::uint32_t>(pos) >= count)
            {
                return MarkerPositionOutOfRange(trace, u"CScan::DisableVertexI (pos)");
            }
            LONG decimated = 0;
            LONG rfData = 0;
            hr = get_Decimated(&decimated);
            if (SUCCEEDED(hr))
            {
                hr = get_RFData(&rfData);
            }
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            if (decimated != 0 || rfData != 0)
            {
                return _doDisableVertexZ(pos);
            }
            VXVertex vertex;
            hr = get_Vertex(pos, &vertex);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            return DisableVertex(&vertex.pixel);
        });
}

HRESULT CScan::_doDisableVertexZ(LONG index)
{
    CMethodTrace trace(this, u"CScan::_doDisableVertexZ(index)");
    if (index < 0)
    {
        return S_FALSE;
    }
    const auto& triangles = Topology().GetSharedTriangleLumps(false);
    CLumpArrayEx<LONG> around(kIndexLumpSize);
    for (std::uint32_t t = 1; t < triangles.GetSize(); ++t)
    {
        const VXTriangle& corners = triangles[t].triangle;
        if (corners.a == index || corners.b == index || corners.c == index)
        {
            around.SetAtGrow(around.GetSize(), static_cast<LONG>(t));
        }
    }
    DisableFirst(m_dataVertexLUT.m_indices, index);
    for (std::uint32_t i = 0; i < around.GetSize(); ++i)
    {
        DisableFirst(m_dataTriangleLUT.m_indices, around[i]);
    }
    return S_OK;
}

HRESULT CScan::_doDisableVertexZ(VXPixel* pPixel)
{
    CMethodTrace trace(this, u"CScan::_doDisableVertexZ(pixel)");
    const auto& vertices = Topology().GetSharedVertexLumps(false);
    constexpr float kTolerance = 10.0f * FLT_EPSILON;
    for (std::uint32_t i = vertices.GetSize(); i-- > 0;)
    {
        const VXPixel& pixel = vertices[i].pixel;
        if (std::fabs(pixel.u - pPixel->u) <= kTolerance && std::fabs(pixel.v - pPixel->v) <= kTolerance)
        {
            return _doDisableVertexZ(static_cast<LONG>(i));
        }
    }
    return _doDisableVertexZ(-1);
}

HRESULT CScan::ComputeEdgeCount()
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::ComputeEdgeCount");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            const HRESULT loaded = LoadTopology(1);
            if (FAILED(loaded))
            {
                return CStoreMethod::Fail(*this, loaded);
            }
            ComputeLookUpEdgeCounts();
            return UnloadIfLoaded(loaded);
        });
}

HRESULT CScan::get_EdgeCountM(LONG mu, LONG mv, LONG* pEdgeCount)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::get_EdgeCountM");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pEdgeCount == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::get_EdgeCountM (pEdgeCount)");
            }
            const HRESULT loaded = LoadTopology(1);
            if (FAILED(loaded))
            {
                return CStoreMethod::Fail(*this, loaded);
            }
            *pEdgeCount = -1;
            const auto& cells = m_dataVertexLUT.m_cells;
            if (mu < 0 || mu >= cells.GetWidth())
            {
                return MarkerPositionOutOfRange(trace, u"CScan::get_EdgeCountM (mu)");
            }
            if (mv < 0 || mv >= cells.GetHeight())
            {
                return MarkerPositionOutOfRange(trace, u"CScan::get_EdgeCountM (mv)");
            }
            if (cells.GetEdgeCounts().IsEmpty())
            {
                ComputeLookUpEdgeCounts();
            }
            *pEdgeCount = cells.GetEdgeCount(mu, mv);
            return UnloadIfLoaded(loaded);
        });
}

HRESULT CScan::get_EdgeCount(VXPixel* /*pPixel*/, LONG* /*pEdgeCount*/)
{
    return E_NOTIMPL;
}

HRESULT CScan::get_EdgeCountT(float /*tu*/, float /*tv*/, LONG* /*pEdgeCount*/)
{
    return E_NOTIMPL;
}

void CScan::ComputeLookUpEdgeCounts()
{
    m_dataVertexLUT.m_cells.ComputeEdgeCount(false, false, 0);
}
