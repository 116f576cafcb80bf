#include "components/vxmodel/CScan.h"

#include "compat/com/ComBstr.h"
#include "components/vxmodel/FamilyChildren.h"
#include "components/vxmodel/IFamily.h"
#include "components/vxmodel/ModelElementPosition.h"
#include "components/vxmodel/ScanRecords.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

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

std::u16string Lowered(std::u16string_view text)
{
    std::u16string lowered(text);
    for (char16_t& c : lowered)
    {
        if (c >= u'A' && c <= u'Z')
        {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
    }
    return lowered;
}

// S_OK when a scan below `family` other than `self` names the file; S_FALSE when none does.
HRESULT FindTextureUser(IFamily* family, const IScan* self, const std::u16string& lowered)
{
    HRESULT hr = ForEachChild<IScan>(
        family,
        [&](IScan* scan) -> HRESULT
        {
            if (scan == self)
            {
                return S_FALSE;
            }
            CComBSTR name;
            CComBSTR rawName;
            if (FAILED(scan->get_TextureName(&name)) || FAILED(scan->get_RawTextureName(&rawName)))
            {
                // A scan that cannot answer may name it.
                return S_OK;
            }
            return Lowered(name.View()) == lowered || Lowered(rawName.View()) == lowered ? S_OK : S_FALSE;
        });
    if (hr != S_FALSE)
    {
        return hr;
    }
    return ForEachChild<IFamily>(family,
                                 [&](IFamily* child) { return FindTextureUser(child, self, lowered); });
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
    const auto topologyLock = LockTopology();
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
                vertex.pixel = VXPixel{pVertices[i].u, pVertices[i].v};
                vertex.point = {pVertices[i].x / upi, pVertices[i].y / upi, pVertices[i].z / upi, 1};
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

// Each step goes through the source's getter and this scan's setter, so each is written and announced
// as that setter does. A failing step ends the clone there; what was set stays set.
HRESULT CScan::Clone(IScan* pSourceScan, LONG bQuiet, LONG bImport)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::Clone");
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pSourceScan == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::Clone (pSourceScan)");
            }
            const auto fail = [&](HRESULT hr) { return CStoreMethod::Fail(*this, hr); };
            const HRESULT loadResult = pSourceScan->LoadTopology(1);
            if (FAILED(loadResult))
            {
                return fail(loadResult);
            }
            m_bInitialized = 0;
            if (bQuiet != 0)
            {
                SuspendUpdateEvents();
            }
            HRESULT hr = CopyRecords(pSourceScan);
            if (FAILED(hr))
            {
                return fail(hr);
            }
            LONG merged = 0;
            hr = pSourceScan->get_Merged(&merged);
            if (FAILED(hr))
            {
                return fail(hr);
            }
            if (bImport != 0 && merged == 0)
            {
                hr = CopyDepthAndCalibration(pSourceScan);
                if (FAILED(hr))
                {
                    return fail(hr);
                }
            }
            VXFilterParms filter{};
            hr = pSourceScan->get_FilterParms(&filter);
            hr = SUCCEEDED(hr) ? put_FilterParms(&filter) : hr;
            if (FAILED(hr))
            {
                return fail(hr);
            }
            hr = CopyMesh(pSourceScan, merged != 0 || bImport != 0);
            if (FAILED(hr))
            {
                return fail(hr);
            }
            hr = Write();
            if (FAILED(hr))
            {
                return fail(hr);
            }
            if (bQuiet != 0)
            {
                ResumeUpdateEvents();
                for (const eVXUpdateType event : {vxUpdateTextureDimension, vxUpdateRawTexture,
                                                  vxUpdateTexture, vxUpdateTopology, vxUpdateTransform})
                {
                    UpdateEvent(event);
                }
                hr = put_Attached(1);
                if (FAILED(hr))
                {
                    return fail(hr);
                }
            }
            if (loadResult == S_OK)
            {
                hr = pSourceScan->UnloadTopology(0);
                if (FAILED(hr))
                {
                    return fail(hr);
                }
            }
            return S_OK;
        });
}

// Size, texture names, the source's place in the model (fixed, with no freedom) and depth record.
HRESULT CScan::CopyRecords(IScan* source)
{
    LONG width = 0;
    LONG height = 0;
    HRESULT hr = source->get_Width(&width);
    hr = SUCCEEDED(hr) ? put_Width(width) : hr;
    hr = SUCCEEDED(hr) ? source->get_Height(&height) : hr;
    hr = SUCCEEDED(hr) ? put_Height(height) : hr;
    CComBSTR name;
    hr = SUCCEEDED(hr) ? source->get_TextureName(&name) : hr;
    hr = SUCCEEDED(hr) ? put_TextureName(name) : hr;
    CComBSTR rawName;
    hr = SUCCEEDED(hr) ? source->get_RawTextureName(&rawName) : hr;
    hr = SUCCEEDED(hr) ? put_RawTextureName(rawName) : hr;
    VXPlane position{};
    hr = SUCCEEDED(hr) ? source->get_AbsolutePosition(&position) : hr;
    hr = SUCCEEDED(hr) ? put_RelativePosition(position) : hr;
    hr = SUCCEEDED(hr) ? put_Fixed(1) : hr;
    hr = SUCCEEDED(hr) ? put_DegreeOfFreedom(VXDegreeOfFreedom{0, 0, 0, 0, 0, 0}) : hr;
    VXDepthParms depth{};
    hr = SUCCEEDED(hr) ? source->get_DepthParms(&depth) : hr;
    return SUCCEEDED(hr) ? put_DepthParms(&depth) : hr;
}

// The raw depth samples, then the calibration when the source has one.
HRESULT CScan::CopyDepthAndCalibration(IScan* source)
{
    LONG count = 0;
    HRESULT hr = source->GetDepth(&count, nullptr);
    if (FAILED(hr))
    {
        return hr;
    }
    std::vector<VXUVDepth> samples(static_cast<std::size_t>(std::max<LONG>(count, 0)));
    hr = source->GetDepth(&count, samples.data());
    if (FAILED(hr))
    {
        return hr;
    }
    samples.resize(static_cast<std::size_t>(std::clamp<LONG>(count, 0, static_cast<LONG>(samples.size()))));
    VXDepthParms depth = m_dataParms.m_depth;
    hr = PutDepth(static_cast<LONG>(samples.size()), samples.data(), &depth);
    if (FAILED(hr))
    {
        return hr;
    }
    VXMemBuff query{0, nullptr};
    hr = source->GetCalibration(&query);
    if (hr != S_FALSE || query.cb < 1)
    {
        return FAILED(hr) ? hr : S_OK;
    }
    std::vector<BYTE> bytes(static_cast<std::size_t>(query.cb));
    VXMemBuff calibration{query.cb, bytes.data()};
    hr = source->GetCalibration(&calibration);
    if (hr != S_OK)
    {
        return FAILED(hr) ? hr : S_OK;
    }
    return PutCalibration(calibration);
}

// A merged or imported mesh is installed as it is; any other is put as a client would put it.
HRESULT CScan::CopyMesh(IScan* source, bool asIs)
{
    LONG vertexCount = 0;
    LONG triangleCount = 0;
    HRESULT hr = source->get_VertexCount(&vertexCount);
    hr = SUCCEEDED(hr) ? source->get_TriangleCount(&triangleCount) : hr;
    if (FAILED(hr))
    {
        return hr;
    }
    const LONG nVertices = std::max<LONG>(vertexCount, 0);
    const LONG nTriangles = std::max<LONG>(triangleCount, 0);
    // One element more than asked for, so that empty lists still have an address.
    std::vector<VXVertex> vertices(static_cast<std::size_t>(nVertices) + 1);
    std::vector<VXTriangle> triangles(static_cast<std::size_t>(nTriangles) + 1);
    hr = nVertices == 0 ? S_OK : source->GetVertices(nVertices, vertices.data());
    hr = SUCCEEDED(hr) && nTriangles != 0 ? source->GetTriangles(nTriangles, triangles.data()) : hr;
    if (FAILED(hr))
    {
        return hr;
    }
    return asIs ? CopyTopology(nVertices, vertices.data(), nTriangles, triangles.data())
                : PutTopology(nVertices, vertices.data(), nTriangles, triangles.data());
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
    const auto topologyLock = LockTopology();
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

bool CScan::TextureFileShared(const std::u16string& fileName)
{
    CComPtr<IFamily> root;
    if (Model() == nullptr || fileName.empty() || FAILED(Model()->get_Root(&root)) || !root)
    {
        return false;
    }
    // Any answer but "no other scan names it" counts as shared: a write is never risked on a doubt.
    return FindTextureUser(root, this, Lowered(fileName)) != S_FALSE;
}
