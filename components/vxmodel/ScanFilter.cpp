#include "components/vxmodel/CModelUpdateScope.h"
#include "components/vxmodel/CScan.h"
#include "components/vxmodel/CTexturePaths.h"
#include "components/vxmodel/CTopologyLimits.h"
#include "components/vxmodel/StoreMatrixOperations.h"
#include "components/vxmodel/VXModelErrors.h"

#include "compat/cfb/StorageFlags.h"
#include "compat/com/ComBstr.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The filter driver: raw depth to filtered depth to mesh to texture.

namespace
{
constexpr const OLECHAR* kRawDepthStream = u"RawDepth";
constexpr const OLECHAR* kDepthStream = u"Depth";
constexpr const OLECHAR* kParmsStream = u"Parms";

// The stored state a preview must leave as it found it: the bytes of the scan's streams that the
// mesh steps write as they go (the raw depth behind removed vertices, the mesh, the record), and
// whether the model was dirty.
class CPreviewGuard
{
public:
    CPreviewGuard(CScan& scan, IModel* model) : m_scan(scan), m_model(model)
    {
        LONG dirty = 1;
        m_wasClean = model != nullptr && SUCCEEDED(model->get_Dirty(&dirty)) && dirty == 0;
        for (const OLECHAR* name : kGuarded)
        {
            m_saved.push_back({name, Bytes(name)});
        }
    }
    CPreviewGuard(const CPreviewGuard&) = delete;
    CPreviewGuard& operator=(const CPreviewGuard&) = delete;

    ~CPreviewGuard()
    {
        for (const auto& [name, bytes] : m_saved)
        {
            if (bytes && Bytes(name) != bytes)
            {
                Put(name, *bytes);
            }
        }
        if (m_wasClean)
        {
            m_model->UnsetDirty();
        }
    }

private:
    static constexpr const OLECHAR* kGuarded[] = {u"RawDepth", u"Topology", u"Parms"};

    CComPtr<IStream> Raw(const OLECHAR* name)
    {
        CComPtr<IArchiveStream> stream;
        CComPtr<IStream> raw;
        if (m_scan._doGetStream(name, &stream) != S_OK || FAILED(stream->get_Element(&raw)))
        {
            return nullptr;
        }
        return raw;
    }

    std::optional<std::string> Bytes(const OLECHAR* name)
    {
        CComPtr<IStream> raw = Raw(name);
        ULONGLONG size = 0;
        if (raw == nullptr || FAILED(raw->Seek(0, STREAM_SEEK_END, &size)) ||
            FAILED(raw->Seek(0, STREAM_SEEK_SET, nullptr)))
        {
            return std::nullopt;
        }
        std::string bytes(static_cast<std::size_t>(size), '\0');
        ULONG read = 0;
        if (size != 0 && (FAILED(raw->Read(bytes.data(), static_cast<ULONG>(size), &read)) || read != size))
        {
            return std::nullopt;
        }
        return bytes;
    }

    void Put(const OLECHAR* name, const std::string& bytes)
    {
        CComPtr<IStream> raw = Raw(name);
        ULONG written = 0;
        if (raw != nullptr && SUCCEEDED(raw->SetSize(bytes.size())) &&
            SUCCEEDED(raw->Seek(0, STREAM_SEEK_SET, nullptr)))
        {
            raw->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
        }
    }

    CScan& m_scan;
    IModel* m_model;
    bool m_wasClean = false;
    std::vector<std::pair<const OLECHAR*, std::optional<std::string>>> m_saved;
};
} // namespace

HRESULT CScan::Filter(VXFilterParms* pParms)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::Filter");
    const auto topologyLock = LockTopology();
    if (pParms == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, u"CScan::Filter (pParms)");
    }
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            const bool preview = pParms->processing_mode != 0;
            // A preview puts the record and the look-up tables back on every way out.
            std::optional<CScanParms> savedParms;
            std::optional<CVertexLUT> savedVertexLUT;
            std::optional<CTriangleLUT> savedTriangleLUT;
            if (preview)
            {
                pParms->auto_trim = 0;
                pParms->restore_trim_data = 0;
                savedParms = m_dataParms;
                savedVertexLUT = m_dataVertexLUT;
                savedTriangleLUT = m_dataTriangleLUT;
            }
            std::optional<CPreviewGuard> previewGuard;
            if (preview)
            {
                previewGuard.emplace(*this, Model());
            }
            struct SRestore
            {
                CScan& scan;
                std::optional<CScanParms>& parms;
                std::optional<CVertexLUT>& vertexLUT;
                std::optional<CTriangleLUT>& triangleLUT;
                ~SRestore()
                {
                    if (parms)
                    {
                        scan.m_dataParms = *parms;
                        scan.m_dataVertexLUT = *vertexLUT;
                        scan.m_dataTriangleLUT = *triangleLUT;
                    }
                }
            } restore{*this, savedParms, savedVertexLUT, savedTriangleLUT};

            const bool autoTrim = pParms->auto_trim != 0;
            HRESULT loadResult = S_FALSE;
            if (autoTrim)
            {
                loadResult = LoadTopology(0);
                if (FAILED(loadResult))
                {
                    return CStoreMethod::Fail(*this, loadResult);
                }
            }
            m_bInitialized = 0;

            if (!autoTrim &&
                (m_dataRawDepth.m_matrix.GetWidth() == 0 || m_dataRawDepth.m_matrix.GetHeight() == 0))
            {
                const HRESULT hr = ReadDataImpl(
                    kRawDepthStream, [&](IArchiveStream* s) { return m_dataRawDepth.Read(s); }, nullptr);
                if (FAILED(hr))
                {
                    return CStoreMethod::Fail(*this, hr);
                }
                if (m_dataRawDepth.m_matrix.GetWidth() == 0 || m_dataRawDepth.m_matrix.GetHeight() == 0)
                {
                    return S_FALSE;
                }
            }

            // The texture files lie beside the model file under the names the scan keeps.
            CComBSTR modelFileName;
            if (IModel* model = Model())
            {
                model->get_FileName(&modelFileName);
            }
            CTexturePaths paths;
            if (!paths.Make(modelFileName.View(), m_dataTexture.m_rawTextureName,
                            m_dataTexture.m_textureName))
            {
                trace.WriteLine(u"Texture name with a folder part refused.", 2);
                return CStoreMethod::Fail(*this, vxErrorInvalidName);
            }
            const std::u16string& rawTexturePath = paths.m_rawTexturePath;
            const std::u16string& texturePath = paths.m_texturePath;

            const CModelUpdateScope<CScan> scope(this, vxUpdateTopology, vxScan, !preview && EventsEnabled());

            // A preview stores nothing, so it filters the raw depth as it stands.
            if (!autoTrim && !preview)
            {
                if (pParms->restore_trim_data == 1)
                {
                    const HRESULT hr = _doRestoreRawDepth();
                    if (FAILED(hr))
                    {
                        return CStoreMethod::Fail(*this, hr);
                    }
                    pParms->restore_trim_data = 0;
                }
                const HRESULT hr = CleanRawPixels(6, 3, 2, 2, 2, false);
                if (FAILED(hr))
                {
                    return CStoreMethod::Fail(*this, hr);
                }
            }

            m_dataParms.SetFilterParms(*pParms);
            if (!preview)
            {
                const HRESULT hr =
                    WriteDataImpl(kParmsStream, [&](IArchiveStream* s) { return m_dataParms.Write(s); });
                if (FAILED(hr))
                {
                    return hr;
                }
            }

            VXFilterParms& parms = m_dataParms.m_filter;
            if (!autoTrim)
            {
                const LONG border = CScanParms::FilterBorder(m_dataParms.m_filter);
                m_dataDepth.m_matrix.Clear();
                trace.WriteLine(u"Initialize from raw depth.", 1);
                {
                    // Trimmed (negative) samples are left out of the filtered grid.
                    CMatrix<float, 1, 0>& raw = m_dataRawDepth.m_matrix;
                    CMatrix<float, 1, 0>& depth = m_dataDepth.m_matrix;
                    if (!depth.Resize(raw.GetWidth(), raw.GetHeight(), border))
                    {
                        return CStoreMethod::Fail(*this, vxErrorOutOfMemory);
                    }
                    depth.SetFrame(raw.GetFrameU(), raw.GetFrameUEnd(), raw.GetFrameV(), raw.GetFrameVEnd(),
                                   raw.GetFrameScale());
                    depth.FillNull();
                    for (int y = 0; y < raw.GetHeight(); ++y)
                    {
                        for (int x = 0; x < raw.GetWidth(); ++x)
                        {
                            depth.Set(x, y, 0, raw.GetAt(x, y, 0));
                        }
                    }
                    ReplaceNegatives(depth, true, 0);
                    raw.Clear();
                }
                trace.WriteLine(u"Apply matrix filters.", 1);
                HRESULT hr = FilterDepthMatrix(m_dataDepth.m_matrix, parms);
                if (FAILED(hr))
                {
                    return CStoreMethod::Fail(*this, hr);
                }
                if (!preview)
                {
                    hr = WriteDataImpl(kDepthStream, [&](IArchiveStream* s) { return m_dataDepth.Write(s); });
                    if (FAILED(hr))
                    {
                        return hr;
                    }
                }
            }
            else
            {
                const HRESULT hr = ReadDataImpl(
                    kDepthStream, [&](IArchiveStream* s) { return m_dataDepth.Read(s); }, nullptr);
                if (FAILED(hr))
                {
                    return CStoreMethod::Fail(*this, hr);
                }
            }

            const CTopologyLimits limits = CTopologyLimits::FromFilter(parms);
            trace.WriteLine(u"Reprocess topology.", 1);
            HRESULT hr =
                GenerateTopology(!autoTrim, true, true, true, true, limits.cullAngle, limits.cullLength,
                                 static_cast<std::uint16_t>(parms.debur_ortho_gap),
                                 static_cast<std::uint16_t>(parms.debur_diag_gap),
                                 static_cast<std::uint16_t>(parms.debur_repeat));
            m_dataDepth.m_matrix.Clear();
            if (preview)
            {
                // The preview's mesh stays loaded to be looked at, but as a computed mesh that is
                // never written back over the stored one.
                m_topologyKind = kRawTopology;
                Topology().SetSharedTopologyKind(kRawTopology);
            }
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            if (loadResult == S_OK)
            {
                hr = UnloadTopology(0);
                if (FAILED(hr))
                {
                    return CStoreMethod::Fail(*this, hr);
                }
            }

            HRESULT result = S_OK;
            if (!autoTrim && !preview && !rawTexturePath.empty())
            {
                trace.WriteLine(u"Shading field removal.", 1);
                result = FilterTexture(parms, rawTexturePath, texturePath);
                if (FAILED(result))
                {
                    return CStoreMethod::Fail(*this, result);
                }
            }
            else if (IModel* model = Model())
            {
                CComBSTR line(u"Skipping FilterTexture. Using existing texture.");
                model->FireLog(line);
            }

            if (CLaserCalibration* calibration = m_dataCalibration.m_calibration.Get())
            {
                calibration->Reset();
            }
            pParms->auto_trim = 0;
            parms.auto_trim = 0;
            return result;
        });
}
