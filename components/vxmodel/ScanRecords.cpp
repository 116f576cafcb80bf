// The scan's records and streams: texture size, parameter records, calibration, Flush, and the small
// operations on the loaded mesh that other areas call after an edit.
#include "components/vxmodel/CScan.h"

#include "compat/com/ComPtr.h"
#include "components/vxmodel/IFamily.h"

#include <cstring>
#include <string>

namespace
{
constexpr const OLECHAR* kTextureStream = u"Texture";
constexpr const OLECHAR* kParmsStream = u"Parms";
constexpr const OLECHAR* kCalibrationStream = u"Calibration";
} // namespace

HRESULT CScan::get_Width(LONG* pWidth)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::get_Width");
    if (pWidth == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, u"CScan::get_Width (pWidth)");
    }
    *pWidth = m_dataTexture.m_width;
    trace.LogResult(u"width = %d", static_cast<int>(*pWidth), 1);
    return S_OK;
}

HRESULT CScan::get_Height(LONG* pHeight)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::get_Height");
    if (pHeight == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, u"CScan::get_Height (pHeight)");
    }
    *pHeight = m_dataTexture.m_height;
    trace.LogResult(u"height = %d", static_cast<int>(*pHeight), 1);
    return S_OK;
}

HRESULT CScan::PutTextureSize(LONG CScanTexture::*size, LONG value)
{
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            const CModelUpdateScope<CScan> scope(this, vxUpdateTextureDimension, vxScan, EventsEnabled());
            m_dataTexture.*size = value;
            const HRESULT hr =
                WriteDataImpl(kTextureStream, [&](IArchiveStream* s) { return m_dataTexture.Write(s); });
            return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
        });
}

HRESULT CScan::put_Width(LONG width)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::put_Width [width = %d]", static_cast<int>(width));
    return PutTextureSize(&CScanTexture::m_width, width);
}

HRESULT CScan::put_Height(LONG height)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::put_Height [height = %d]", static_cast<int>(height));
    return PutTextureSize(&CScanTexture::m_height, height);
}

HRESULT CScan::get_DepthParms(VXDepthParms* pParms)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::get_DepthParms");
    if (pParms == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, u"CScan::get_DepthParms (pParms)");
    }
    *pParms = m_dataParms.m_depth;
    return S_OK;
}

HRESULT CScan::WriteParms()
{
    const HRESULT hr = WriteDataImpl(kParmsStream, [&](IArchiveStream* s) { return m_dataParms.Write(s); });
    return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
}

HRESULT CScan::put_DepthParms(VXDepthParms* pParms)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::put_DepthParms");
    if (pParms == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, u"CScan::put_DepthParms (pParms)");
    }
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            m_dataParms.m_depth = *pParms;
            return WriteParms();
        });
}

HRESULT CScan::put_FilterParms(VXFilterParms* pParms)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::put_FilterParms");
    if (pParms == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, u"CScan::put_FilterParms (pParms)");
    }
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            m_dataParms.m_filter = *pParms;
            return WriteParms();
        });
}

HRESULT CScan::get_Initialized(LONG* pbInitialized)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::get_Initialized");
    if (pbInitialized == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, u"CScan::get_Initialized (pbInitialized)");
    }
    *pbInitialized = m_bInitialized;
    trace.LogResult(u"initialized = %d", m_bInitialized == 1 ? 1 : 0, 1);
    return S_OK;
}

void CScan::ClearCalibration()
{
    if (m_dataCalibration.m_calibration != nullptr)
    {
        m_dataCalibration.m_calibration->Reset();
    }
}

HRESULT CScan::PutCalibration(VXMemBuff calibration)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::PutCalibration [count = %d]", static_cast<int>(calibration.cb));
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (m_dataCalibration.m_calibration == nullptr)
            {
                return CStoreMethod::InvalidPointer(
                    trace, u"CScan::PutCalibration (m_dataCalibration.pCalibration)");
            }
            if (calibration.cb > 0 && calibration.pData == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::PutCalibration (pData)");
            }
            ClearCalibration();
            if (calibration.cb < 1 ||
                !m_dataCalibration.m_calibration->ReadFromBuffer(calibration.pData, calibration.cb))
            {
                ClearCalibration();
                return CStoreMethod::Fail(*this, E_FAIL);
            }
            const HRESULT hr = WriteDataImpl(kCalibrationStream,
                                             [&](IArchiveStream* s) { return m_dataCalibration.Write(s); });
            return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
        });
}

HRESULT CScan::GetCalibration(VXMemBuff* pCalibration)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::GetCalibration");
    if (pCalibration == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, u"CScan::GetCalibration (pCalibration)");
    }
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            ReadDataImpl(
                kCalibrationStream, [&](IArchiveStream* s) { return m_dataCalibration.Read(s); }, nullptr);
            CLaserCalibration* calibration = m_dataCalibration.m_calibration.Get();
            if (calibration == nullptr)
            {
                return CStoreMethod::InvalidPointer(
                    trace, u"CScan::GetCalibration (m_dataCalibration.pCalibration)");
            }
            const LONG size = calibration->GetSerializedSize();
            HRESULT hr = S_OK;
            if (pCalibration->cb <= 0)
            {
                pCalibration->cb = size;
                hr = S_FALSE;
            }
            else if (pCalibration->cb != size || pCalibration->pData == nullptr)
            {
                hr = pCalibration->pData == nullptr ? vxErrorInvalidPointer : E_INVALIDARG;
            }
            else if (!calibration->WriteToBuffer(pCalibration->pData, size))
            {
                hr = E_FAIL;
            }
            ClearCalibration();
            return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : hr;
        });
}

HRESULT CScan::WriteCalibration(BSTR bstrFileName)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::WriteCalibration [name = \"%s\"]",
                       bstrFileName != nullptr ? bstrFileName : u"");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            ReadDataImpl(
                kCalibrationStream, [&](IArchiveStream* s) { return m_dataCalibration.Read(s); }, nullptr);
            const HRESULT hr = m_dataCalibration.WriteFile(bstrFileName != nullptr ? bstrFileName : u"");
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            ClearCalibration();
            return S_OK;
        });
}

HRESULT CScan::Flush()
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::Flush");
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            m_dataDepth.m_matrix.Clear();
            m_dataRawDepth.m_matrix.Clear();
            ClearCalibration();
            const HRESULT hr = UnloadTopology(0);
            return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
        });
}

HRESULT CScan::_doInvalidateLOD()
{
    m_dataParms.m_filter.lod_initialized = 0;
    return WriteParms();
}

void CScan::CacheCounts(std::uint32_t vertices, std::uint32_t triangles)
{
    m_properties.vertexCount = vertices;
    m_properties.attachedVertexCount = vertices;
    m_properties.triangleCount = triangles > 0 ? triangles - 1 : 0;
    m_properties.attachedTriangleCount = m_properties.triangleCount;
    WriteProperties();
}

HRESULT CScan::_doUpdateCounts()
{
    CSharedTopology& topology = Topology();
    CacheCounts(topology.GetSharedVertexLumps(false).GetSize(),
                topology.GetSharedTriangleLumps(false).GetSize());
    CComPtr<IFamily> parent;
    HRESULT hr = QueryParent(IFamily::Iid, reinterpret_cast<void**>(&parent));
    if (hr == E_NOINTERFACE && parent == nullptr)
    {
        return S_OK;
    }
    if (SUCCEEDED(hr))
    {
        hr = parent->UpdateCache();
    }
    return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
}

void CScan::_doBuildEdgeMap(CEdgeMap& edges)
{
    edges.clear();
    auto& triangles = Topology().GetSharedTriangleLumps(false);
    for (std::uint32_t n = triangles.GetSize(); n-- > 1;)
    {
        const VXTriangle& t = triangles[n].triangle;
        const LONG corners[3][2] = {{t.a, t.b}, {t.b, t.c}, {t.c, t.a}};
        for (const auto& edge : corners)
        {
            const std::pair<LONG, LONG> key(std::min(edge[0], edge[1]), std::max(edge[0], edge[1]));
            const auto [at, inserted] = edges.try_emplace(key, SEdgeTriangles{1, static_cast<LONG>(n), -1});
            if (!inserted)
            {
                at->second.second = static_cast<LONG>(n);
            }
        }
    }
}
