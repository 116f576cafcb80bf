#include "components/vxmodel/CModelUpdateScope.h"
#include "components/vxmodel/CScan.h"
#include "components/vxmodel/VXModelErrors.h"

#include "compat/com/ComBstr.h"

#include <optional>
#include <string>
#include <string_view>

// The filter driver: raw depth to filtered depth to mesh to texture.

namespace
{
constexpr const OLECHAR* kRawDepthStream = u"RawDepth";
constexpr const OLECHAR* kDepthStream = u"Depth";
constexpr const OLECHAR* kParmsStream = u"Parms";
constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kPi = 3.141592653589793;

// A texture name from a model file names a file in the model's folder and nothing else: no folder
// part, no way up, no absolute or drive path.
bool IsPlainFileName(std::u16string_view name)
{
    return name.find_first_of(u"/\\:") == std::u16string_view::npos && name != u"." && name != u"..";
}

// The model file's folder, separator included; empty for a model never saved.
std::u16string FolderOf(std::u16string_view fileName)
{
    const std::size_t last = fileName.find_last_of(u"/\\");
    return std::u16string(last == std::u16string_view::npos ? fileName : fileName.substr(0, last + 1));
}
} // namespace

HRESULT CScan::Filter(VXFilterParms* pParms)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::Filter");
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
            std::u16string folder;
            if (IModel* model = Model())
            {
                CComBSTR fileName;
                if (SUCCEEDED(model->get_FileName(&fileName)))
                {
                    folder = FolderOf(fileName.View());
                }
            }
            const std::u16string& rawName = m_dataTexture.m_rawTextureName;
            const std::u16string& textureName = m_dataTexture.m_textureName;
            if (!IsPlainFileName(rawName) || !IsPlainFileName(textureName))
            {
                trace.WriteLine(u"Texture name with a folder part refused.", 2);
                return CStoreMethod::Fail(*this, vxErrorInvalidName);
            }
            const std::u16string rawTexturePath = folder.empty() || rawName.empty() ? u"" : folder + rawName;
            const std::u16string texturePath =
                folder.empty() || textureName.empty() ? u"" : folder + textureName;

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
                            const float value = raw.GetAt(x, y, 0);
                            depth.Set(x, y, 0, value < 0.0f ? 0.0f : value);
                        }
                    }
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

            double angle = parms.cull_max_triangle_degrees * kDegreesToRadians;
            float length = parms.cull_max_triangle_length;
            if (parms.enable_decimate != 0 && parms.decimation != 0)
            {
                length *= static_cast<float>(parms.decimation);
            }
            if (parms.interpolate_horiz_gap > 100)
            {
                angle = kPi;
                length = 0.0f;
            }

            trace.WriteLine(u"Reprocess topology.", 1);
            HRESULT hr = GenerateTopology(!autoTrim, true, true, true, true, angle, length,
                                          static_cast<std::uint16_t>(parms.debur_ortho_gap),
                                          static_cast<std::uint16_t>(parms.debur_diag_gap),
                                          static_cast<std::uint16_t>(parms.debur_repeat));
            m_dataDepth.m_matrix.Clear();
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
