#include "components/vxmodel/CScan.h"

#include "components/vxmodel/ModelElementPosition.h"

#include <cstring>
#include <limits>
#include <set>

namespace
{
bool CornersWithin(const VXTriangle* triangles, LONG count, LONG vertices)
{
    for (LONG i = 0; i < count; ++i)
    {
        for (const LONG corner : {triangles[i].a, triangles[i].b, triangles[i].c})
        {
            if (corner < 0 || corner >= vertices)
            {
                return false;
            }
        }
    }
    return true;
}
} // namespace

// The lists come from another scan's GetVertices and GetTriangles, in model units: the points are
// brought back to the store's inches as PutTopology does. Every corner must name a vertex of the new
// mesh; a list that does not is refused before anything changes.
HRESULT CScan::CopyTopology(LONG nVertices, VXVertex* pVertices, LONG nTriangles, VXTriangle* pTriangles)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::CopyTopology");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pVertices == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::CopyTopology (pVertices)");
            }
            if (pTriangles == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::CopyTopology (pTriangles)");
            }
            if (nVertices < 0 || nTriangles < 0 || nTriangles == std::numeric_limits<LONG>::max())
            {
                return CStoreMethod::Fail(vxErrorIndexOutOfRange);
            }
            // With no vertices given they come from the depth grid, whose count is known only then.
            if (nVertices > 0 && !CornersWithin(pTriangles, nTriangles, nVertices))
            {
                return CStoreMethod::Fail(vxErrorIndexOutOfRange);
            }
            float upi = 1.0f;
            HRESULT hr = ElementUnitsPerInch(m_pModel, upi);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            m_bInitialized = 0;

            CSharedTopology& topology = Topology();
            auto& vertices = topology.GetSharedVertexLumps(false);
            auto& triangles = topology.GetSharedTriangleLumps(false);
            vertices.SetSize(static_cast<std::uint32_t>(nVertices));
            for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(nVertices); ++i)
            {
                CTopologyVertex& vertex = vertices[i];
                vertex = CTopologyVertex{};
                vertex.pixel = pVertices[i].pixel;
                vertex.point = {pVertices[i].point.x / upi, pVertices[i].point.y / upi,
                                pVertices[i].point.z / upi, 1};
            }
            triangles.SetSize(static_cast<std::uint32_t>(nTriangles) + 1);
            triangles[0] = CTopologyTriangle{};
            for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(nTriangles); ++i)
            {
                triangles[i + 1] = CTopologyTriangle{};
                triangles[i + 1].triangle = pTriangles[i];
            }
            // The arrays hold this scan's stored mesh now, and it is written as such.
            topology.TopologyOwnerGUID(m_properties.guid);
            topology.SetSharedTopologyKind(kStoredTopology);
            m_topologyKind = kStoredTopology;

            const CModelUpdateScope<CScan> scope(this, vxUpdateTopology, vxScan, EventsEnabled());
            m_dataVertexLUT.Clear();
            m_dataTriangleLUT.Clear();
            if (vertices.GetSize() == 0)
            {
                hr = _doDepth2Vertices();
                if (FAILED(hr))
                {
                    return CStoreMethod::Fail(*this, hr);
                }
                if (hr == S_OK)
                {
                    m_dataVertexLUT.Clear();
                }
                if (!CornersWithin(pTriangles, nTriangles, static_cast<LONG>(vertices.GetSize())))
                {
                    triangles.SetSize(1);
                    return CStoreMethod::Fail(vxErrorIndexOutOfRange);
                }
            }
            if (m_dataVertexLUT.m_indices.GetSize() == 0 && m_dataVertexLUT.m_cells.IsEmpty())
            {
                hr = _doVertices2VertexLUT();
                if (FAILED(hr))
                {
                    return CStoreMethod::Fail(*this, hr);
                }
            }
            topology.ComputeTriangleNormals();
            std::set<std::uint32_t> culled;
            hr = _doTriangles2TriangleLUT(culled);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            hr = _doRemoveCulledTriangleVertices();
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            topology.ComputeVertexNormals({});
            hr = _doUpdateTopology();
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            m_bInitialized = 1;
            return S_OK;
        });
}

HRESULT CScan::Clone(IScan*, LONG, LONG)
{
    CMethodTrace trace(this, u"CScan::Clone");
    return E_NOTIMPL;
}

// The restored position is written and announced like any other move: left unwritten, a save
// would drop it.
HRESULT CScan::RestoreOriginalPosition()
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::RestoreOriginalPosition");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (!m_position.IsOriginalRecorded() ||
                std::memcmp(&m_position.relative, &m_position.original, sizeof(VXPlane)) == 0)
            {
                return S_OK;
            }
            const CModelUpdateScope<CScan> scope(this, vxUpdateTransform, vxScan, EventsEnabled());
            m_position.RestoreOriginal();
            const HRESULT hr = WriteDataImpl(kPositionStream);
            return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
        });
}
