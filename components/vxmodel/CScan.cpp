#include "components/vxmodel/CScan.h"

#include "components/vxmodel/ElementMethods.h"
#include "components/vxmodel/Model.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>

namespace
{
constexpr const OLECHAR* kTextureStream = u"Texture";
constexpr const OLECHAR* kParmsStream = u"Parms";
constexpr const OLECHAR* kTopologyStream = u"Topology";
// Texture names are kept to this many characters.
constexpr std::size_t kMaxNameLength = 259;
} // namespace

CScan::CScan() : IModelElementImpl(vxScan)
{
    CMethodTrace trace(this, u"CScan::ctor");
}

CScan::~CScan()
{
    CMethodTrace trace(this, u"CScan::~dtor");
}

HRESULT CScan::FinalConstruct()
{
    CMethodTrace trace(this, u"CScan::FinalConstruct");
    return S_OK;
}

void CScan::FinalRelease()
{
    CMethodTrace trace(this, u"CScan::FinalRelease");
}

HRESULT CScan::Error(const OLECHAR* description, HRESULT code)
{
    return CComCoClass::Error(description, GUID_NULL, code);
}

HRESULT CScan::get_RefCount(LONG* pRefCount)
{
    if (pRefCount == nullptr)
    {
        return E_POINTER;
    }
    *pRefCount = GetRefCount();
    return S_OK;
}

HRESULT CScan::Read()
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::Read");
    const auto topologyLock = LockTopology();
    const CMethodTrace::CSuspension quiet;
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            HRESULT hr = ReadProperties();
            if (SUCCEEDED(hr))
            {
                hr = ReadDataImpl(
                    kTextureStream, [&](IArchiveStream* s) { return m_dataTexture.Read(s); }, nullptr);
            }
            if (SUCCEEDED(hr))
            {
                hr = ReadDataImpl(
                    kParmsStream, [&](IArchiveStream* s) { return m_dataParms.Read(s); }, nullptr);
            }
            // Counts never computed are computed now, from the stored mesh, which then stays loaded.
            // A parent whose cache cannot be rewritten (a file opened read-only, a damaged family
            // record) is traced by _doUpdateCounts but does not make the scan unreadable.
            if (SUCCEEDED(hr) && (m_properties.vertexCount == CElementProperties::kNotCounted ||
                                  m_properties.triangleCount == CElementProperties::kNotCounted))
            {
                hr = LoadTopology(0);
                if (SUCCEEDED(hr))
                {
                    _doUpdateCounts();
                }
            }
            return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
        });
}

// The other records are written when they change. A mesh that cannot be written fails Write, so a
// save never reports success for a scan whose mesh it lost.
HRESULT CScan::Write()
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::Write");
    const auto topologyLock = LockTopology();
    const CMethodTrace::CSuspension quiet;
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            HRESULT hr = WriteProperties();
            if (SUCCEEDED(hr))
            {
                hr = WriteOwnTopology();
            }
            return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
        });
}

HRESULT CScan::WriteOwnTopology()
{
    CSharedTopology& topology = Topology();
    if (topology.GetSharedVertexLumps(false).GetSize() == 0 ||
        topology.GetSharedTriangleLumps(false).GetSize() == 0 || !OwnsStoredTopology())
    {
        return S_FALSE;
    }
    return WriteDataImpl(kTopologyStream, [&](IArchiveStream* s) { return topology.WriteTopology(s); });
}

HRESULT CScan::GetName(const std::u16string& name, CMethodTrace& trace, const char16_t* text, BSTR* pbstrName)
{
    if (pbstrName == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, text);
    }
    *pbstrName = nullptr;
    return CStoreMethod::Allocate(
        [&]
        {
            *pbstrName = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
            if (*pbstrName == nullptr)
            {
                throw std::bad_alloc();
            }
            trace.LogResult(u"name = \"%s\"", *pbstrName, 1);
        });
}

HRESULT CScan::PutName(std::u16string CScanTexture::*name, BSTR bstrName, eVXUpdateType event)
{
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            const CModelUpdateScope<CScan> scope(this, event, vxScan, EventsEnabled());
            const std::u16string_view text(bstrName != nullptr ? bstrName : u"");
            m_dataTexture.*name = std::u16string(text.substr(0, std::min(text.find(u'\0'), kMaxNameLength)));
            const HRESULT hr =
                WriteDataImpl(kTextureStream, [&](IArchiveStream* s) { return m_dataTexture.Write(s); });
            return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
        });
}

HRESULT CScan::get_TextureName(BSTR* pbstrName)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::get_TextureName");
    return GetName(m_dataTexture.m_textureName, trace, u"CScan::get_TextureName (pbstrTextureName)",
                   pbstrName);
}

HRESULT CScan::put_TextureName(BSTR bstrName)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::put_TextureName [name = \"%s\"]", bstrName != nullptr ? bstrName : u"");
    return PutName(&CScanTexture::m_textureName, bstrName, vxUpdateTexture);
}

HRESULT CScan::get_RawTextureName(BSTR* pbstrName)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::get_RawTextureName");
    return GetName(m_dataTexture.m_rawTextureName, trace, u"CScan::get_RawTextureName (pbstrTextureName)",
                   pbstrName);
}

HRESULT CScan::put_RawTextureName(BSTR bstrName)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::put_RawTextureName [name = \"%s\"]",
                       bstrName != nullptr ? bstrName : u"");
    return PutName(&CScanTexture::m_rawTextureName, bstrName, vxUpdateRawTexture);
}

HRESULT CScan::get_FilterParms(VXFilterParms* pParms)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::get_FilterParms");
    if (pParms == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, u"CScan::get_FilterParms (pParms)");
    }
    *pParms = m_dataParms.m_filter;
    return S_OK;
}

HRESULT CScan::UpdateEvent(eVXUpdateType event)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    return ElementMethods::UpdateEvent(*this, u"CScan", event, EventsEnabled());
}

HRESULT CScan::get_VertexCount(LONG* pnCount)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::get_VertexCount");
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pnCount == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::get_VertexCount (pnCount)");
            }
            return GetMeshCount(trace, m_properties.vertexCount, false, *pnCount);
        });
}

HRESULT CScan::get_TriangleCount(LONG* pnCount)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::get_TriangleCount");
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pnCount == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::get_TriangleCount (pnCount)");
            }
            return GetMeshCount(trace, m_properties.triangleCount, true, *pnCount);
        });
}

// The cached count when it is known; otherwise counted on the loaded mesh, which is given back when
// this call read it, unless it is the scan's first load.
HRESULT CScan::GetMeshCount(CMethodTrace& trace, std::uint32_t cached, bool triangles, LONG& count)
{
    if (cached != CElementProperties::kNotCounted)
    {
        count = static_cast<LONG>(cached);
    }
    else if (AnotherMeshLoaded())
    {
        const HRESULT hr = _doReadStoredCounts();
        if (FAILED(hr))
        {
            return CStoreMethod::Fail(*this, hr);
        }
        count = static_cast<LONG>(triangles ? m_properties.triangleCount : m_properties.vertexCount);
    }
    else
    {
        const bool firstLoad = m_bFirstLoad != 0;
        const HRESULT loaded = LoadTopology(0);
        if (FAILED(loaded))
        {
            return CStoreMethod::Fail(*this, loaded);
        }
        const std::uint32_t vertices = Topology().GetSharedVertexLumps(false).GetSize();
        const std::uint32_t faces = Topology().GetSharedTriangleLumps(false).GetSize();
        count = static_cast<LONG>(triangles ? (faces > 0 ? faces - 1 : 0) : vertices);
        if (!firstLoad)
        {
            const HRESULT unloaded = UnloadIfLoaded(loaded);
            if (FAILED(unloaded))
            {
                return unloaded;
            }
        }
    }
    if (count < 1)
    {
        const int level = triangles ? 99 : 2;
        LogGuid(trace,
                triangles ? u"Get triangle count for scan \"%s\"." : u"Get vertex count for scan \"%s\".",
                level);
        trace.LogResult(triangles ? u"Triangle count = %d." : u"Vertex count = %d.", static_cast<int>(count),
                        level);
    }
    return S_OK;
}

CSharedTopology& CScan::Topology()
{
    if (auto* model = dynamic_cast<CModel*>(Model()))
    {
        CSharedTopology& shared = model->Topology();
        if (m_dataTopology.GetShared() != &shared)
        {
            m_dataTopology.Bind(shared);
        }
        return shared;
    }
    if (!m_ownTopology)
    {
        m_ownTopology = std::make_unique<CSharedTopology>();
        m_dataTopology.Bind(*m_ownTopology);
    }
    return *m_ownTopology;
}

void CScan::TakeTopology()
{
    CSharedTopology& shared = Topology();
    shared.TopologyOwnerGUID(m_properties.guid);
    shared.SetSharedTopologyKind(kStoredTopology);
    m_topologyKind = kStoredTopology;
}

bool CScan::OwnsStoredTopology()
{
    CSharedTopology& shared = Topology();
    return m_topologyKind == kStoredTopology && shared.SharedTopologyKind() == kStoredTopology &&
           shared.TopologyOwnerGUID({}) == m_properties.guid;
}

HRESULT CScan::GetSignature(LONG nValues, LONG* pValues)
{
    return ElementMethods::GetSignature(*this, u"CScan", nValues, pValues);
}
