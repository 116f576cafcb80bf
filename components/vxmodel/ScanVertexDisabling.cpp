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
    const auto topologyLock = LockTopology();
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

HRESULT CScan::DisableVertexT(float tu, float tv)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::DisableVertexT");
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            HRESULT hr = LoadTopology(1);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            bool latticeless = false;
            hr = IsLatticeless(latticeless);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            if (latticeless)
            {
                return S_FALSE;
            }
            LONG mu = 0;
            LONG mv = 0;
            if (_doTexture2Matrix(tu, tv, mu, mv) != S_OK)
            {
                return S_FALSE;
            }
            return DisableVertexM(mu, mv);
        });
}

HRESULT CScan::DisableVertex(VXPixel* pPixel)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::DisableVertex");
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pPixel == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::DisableVertex (pPixel)");
            }
            HRESULT hr = LoadTopology(1);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            float tu = 0.0f;
            float tv = 0.0f;
            hr = _doPixel2Texture(*pPixel, tu, tv);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            hr = DisableVertexT(tu, tv);
            return hr == S_FALSE ? _doDisableVertexZ(pPixel) : hr;
        });
}

HRESULT CScan::DisableVertexI(LONG pos)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::DisableVertexI [pos = %d]", static_cast<int>(pos));
    const auto topologyLock = LockTopology();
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
            bool latticeless = false;
            hr = IsLatticeless(latticeless);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            if (latticeless)
            {
                return _doDisableVertexZ(pos);
            }
            VXVertex vertex;
            hr = get_Vertex(pos, &vertex);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            VXPixel pixel{vertex.u, vertex.v};
            return DisableVertex(&pixel);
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
    const auto topologyLock = LockTopology();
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
    const auto topologyLock = LockTopology();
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

HRESULT CScan::get_EdgeCount(VXPixel* pPixel, LONG* pEdgeCount)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::get_EdgeCount");
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pPixel == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::get_EdgeCount (pPixel)");
            }
            // The output is written through unchecked by design; a null one is still refused here.
            if (pEdgeCount == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::get_EdgeCount (pEdgeCount)");
            }
            const HRESULT loaded = LoadTopology(1);
            if (FAILED(loaded))
            {
                return CStoreMethod::Fail(*this, loaded);
            }
            *pEdgeCount = -1;
            LONG mu = 0;
            LONG mv = 0;
            HRESULT hr = _doPixel2Matrix(*pPixel, mu, mv);
            if (hr != S_OK)
            {
                return CStoreMethod::Fail(*this, FAILED(hr) ? hr : E_INVALIDARG);
            }
            hr = get_EdgeCountM(mu, mv, pEdgeCount);
            if (FAILED(hr))
            {
                return hr;
            }
            const HRESULT unloaded = UnloadIfLoaded(loaded);
            return FAILED(unloaded) ? unloaded : hr;
        });
}

HRESULT CScan::get_EdgeCountT(float tu, float tv, LONG* pEdgeCount)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::get_EdgeCountT");
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pEdgeCount == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::get_EdgeCountT (pEdgeCount)");
            }
            const HRESULT loaded = LoadTopology(1);
            if (FAILED(loaded))
            {
                return CStoreMethod::Fail(*this, loaded);
            }
            *pEdgeCount = -1;
            LONG mu = 0;
            LONG mv = 0;
            HRESULT hr = S_FALSE;
            if (_doTexture2NearestMatrix(tu, tv, mu, mv) == S_OK)
            {
                hr = get_EdgeCountM(mu, mv, pEdgeCount);
                if (FAILED(hr))
                {
                    return hr;
                }
            }
            const HRESULT unloaded = UnloadIfLoaded(loaded);
            return FAILED(unloaded) ? unloaded : hr;
        });
}

// Disabled vertices (negative cells) count as empty; the cells themselves stay as they are.

void CScan::ComputeLookUpEdgeCounts()
{
    m_dataVertexLUT.m_cells.ComputeEdgeCount(false, false, 0);
}

// A decimated scan, or one of kit data, keeps every vertex in the look-up table's index list.
HRESULT CScan::IsLatticeless(bool& latticeless)
{
    LONG decimated = 0;
    LONG rfData = 0;
    HRESULT hr = get_Decimated(&decimated);
    if (SUCCEEDED(hr))
    {
        hr = get_RFData(&rfData);
    }
    latticeless = decimated != 0 || rfData != 0;
    return hr;
}
