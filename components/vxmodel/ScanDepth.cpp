// The scan's depth input and its raw depth: PutDepth, GetDepth, restoring, cleaning and disabling
// raw samples. The raw depth is large and rarely needed, so an operation that finds it empty loads it
// from "RawDepth" and empties it again when done.
#include "components/vxmodel/CScan.h"

#include "components/vxmodel/StoreMatrixOperations.h"

#include "shared/system/Error.h"

#include <algorithm>
#include <string>

namespace
{
constexpr const OLECHAR* kRawDepthStream = u"RawDepth";

// A raw sample above 0 is valid, below 0 disabled (its magnitude the depth), 0 no sample.
bool IsValidSample(float depth)
{
    return depth > 0.0f;
}

// Runs one step of a raw-depth operation; an exception becomes a new error with the step's text and
// the caught error as its cause.
template <class Step> auto Guarded(int line, const std::string& text, Step&& step)
{
    try
    {
        return step();
    }
    catch (CError* cause)
    {
        throw NewError(cause, "Scan", line, "%s", text.c_str());
    }
    catch (...)
    {
        throw NewError(nullptr, "Scan", line, "%s (...)", text.c_str());
    }
}
} // namespace

HRESULT CScan::LoadRawDepth(bool& loadedHere)
{
    loadedHere = false;
    CMatrix<float, 1, 0>& raw = m_dataRawDepth.m_matrix;
    if (raw.GetWidth() != 0 && raw.GetHeight() != 0)
    {
        return S_OK;
    }
    HRESULT readerResult = S_FALSE;
    HRESULT hr = ReadDataImpl(
        kRawDepthStream, [&](IArchiveStream* s) { return m_dataRawDepth.Read(s); }, &readerResult);
    if (hr == S_OK)
    {
        loadedHere = true;
        // A damaged raw depth is reported, never taken for an empty one that a later write would store.
        if (FAILED(readerResult))
        {
            raw.Clear();
            loadedHere = false;
            hr = readerResult;
        }
    }
    return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
}

HRESULT CScan::WriteRawDepth()
{
    const HRESULT hr =
        WriteDataImpl(kRawDepthStream, [&](IArchiveStream* s) { return m_dataRawDepth.Write(s); });
    return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
}

HRESULT CScan::PutDepth(LONG nValues, VXUVDepth* pUVDepth, VXDepthParms* pParms)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::PutDepth [count = %d]", static_cast<int>(nValues));
    if (pUVDepth == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, u"CScan::PutDepth (pUVDepth)");
    }
    if (pParms == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, u"CScan::PutDepth (pParms)");
    }
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            const std::u16string guid(m_properties.guid.begin(), m_properties.guid.end());
            trace.LogResult(u"Putting depth data into scan \"%s\".", guid.c_str(), 2);
            // A sample outside the grid has no cell: the call is refused before anything changes.
            if (pParms->w < 0 || pParms->h < 0)
            {
                return CStoreMethod::Fail(*this, E_INVALIDARG);
            }
            for (LONG i = 0; i < nValues; ++i)
            {
                const VXUVDepth& sample = pUVDepth[i];
                if (sample.u < 0 || sample.v < 0 || sample.u >= pParms->w || sample.v >= pParms->h)
                {
                    return CStoreMethod::Fail(*this, vxErrorIndexOutOfRange);
                }
            }
            CMatrix<float, 1, 0>& raw = m_dataRawDepth.m_matrix;
            raw.Clear();
            m_dataParms.m_depth = *pParms;
            HRESULT hr = WriteParms();
            if (FAILED(hr))
            {
                return hr;
            }
            bool resized = false;
            try
            {
                resized = raw.Resize(pParms->w, pParms->h, 1);
            }
            catch (...)
            {
                resized = false;
            }
            if (!resized)
            {
                raw.Clear();
                return CStoreMethod::Fail(vxErrorOutOfMemory);
            }
            raw.SetNullUse(true, 0.0f);
            for (LONG i = 0; i < nValues; ++i)
            {
                raw.SetAt(pUVDepth[i].u, pUVDepth[i].v, 0, pUVDepth[i].depth);
            }
            hr = WriteRawDepth();
            if (FAILED(hr))
            {
                return hr;
            }
            trace.LogResult(u"Depth count = %d.", static_cast<int>(nValues), 2);
            return S_OK;
        });
}

HRESULT CScan::GetDepth(LONG* pnValues, VXUVDepth* pUVDepth)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::GetDepth");
    if (pnValues == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, u"CScan::GetDepth (pnValues)");
    }
    if (*pnValues >= 1 && pUVDepth == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, u"CScan::GetDepth (pUVDepth)");
    }
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            bool loadedHere = false;
            const HRESULT hr = LoadRawDepth(loadedHere);
            if (FAILED(hr))
            {
                return hr;
            }
            CMatrix<float, 1, 0>& raw = m_dataRawDepth.m_matrix;
            const LONG capacity = *pnValues;
            LONG done = 0;
            bool tooSmall = false;
            for (int u = 0; u < raw.GetWidth() && !tooSmall; ++u)
            {
                for (int v = 0; v < raw.GetHeight(); ++v)
                {
                    if (raw.IsNull(u, v, 0))
                    {
                        continue;
                    }
                    if (capacity >= 1)
                    {
                        if (done == capacity)
                        {
                            tooSmall = true;
                            break;
                        }
                        pUVDepth[done] = VXUVDepth{u, v, raw.GetAt(u, v, 0)};
                    }
                    ++done;
                }
            }
            *pnValues = done;
            if (loadedHere)
            {
                raw.Clear();
            }
            return tooSmall ? S_FALSE : S_OK;
        });
}

HRESULT CScan::_doRestoreRawDepth()
{
    bool loadedHere = false;
    HRESULT hr = LoadRawDepth(loadedHere);
    if (FAILED(hr))
    {
        return hr;
    }
    CMatrix<float, 1, 0>& raw = m_dataRawDepth.m_matrix;
    if (raw.GetWidth() == 0 || raw.GetHeight() == 0)
    {
        return S_FALSE;
    }
    ReplaceNegatives(raw, false, 0);
    hr = WriteRawDepth();
    if (SUCCEEDED(hr))
    {
        hr = put_System(0);
        if (FAILED(hr))
        {
            hr = CStoreMethod::Fail(*this, hr);
        }
    }
    if (FAILED(hr))
    {
        return hr;
    }
    if (loadedHere)
    {
        raw.Clear();
    }
    return S_OK;
}

HRESULT CScan::CleanRawPixels(USHORT despeckleMinEmptyNeighbors, USHORT despeckleRepeat,
                              USHORT archipelagoOrthoGap, USHORT archipelagoDiagGap, USHORT archipelagoRepeat,
                              bool force)
{
    LONG cleaned = 0;
    HRESULT hr = get_System(&cleaned);
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(*this, hr);
    }
    if (!force && cleaned == 1)
    {
        return S_OK;
    }
    return Guarded(
        __LINE__, "Error in CleanRawPixels()",
        [&]() -> HRESULT
        {
            bool loadedHere = false;
            hr = Guarded(__LINE__, "READ_DATA_IMPL(RawDepth)", [&] { return LoadRawDepth(loadedHere); });
            if (FAILED(hr))
            {
                return hr;
            }
            CMatrix<float, 1, 0>& raw = m_dataRawDepth.m_matrix;
            const int width = raw.GetWidth();
            const int height = raw.GetHeight();
            CMatrix<int, 1, 0> mask(0, 0, 0, true, 0);
            Guarded(__LINE__,
                    "Error resizing matrix to " + std::to_string(width) + " x " + std::to_string(height),
                    [&]
                    {
                        // An empty raw depth has nothing to clean; it is still written and marked.
                        if (width == 0 || height == 0)
                        {
                            return;
                        }
                        if (!mask.Resize(width, height, 1))
                        {
                            throw NewError(nullptr, "Scan", __LINE__, "The cleaning mask could not be made.");
                        }
                        mask.SetNullUse(true, 0);
                        for (int u = 0; u < width; ++u)
                        {
                            for (int v = 0; v < height; ++v)
                            {
                                mask.SetAt(u, v, 0, IsValidSample(raw.GetAt(u, v, 0)) ? 1 : 0);
                            }
                        }
                    });
            Guarded(__LINE__, "Despeckle",
                    [&]
                    {
                        if (width != 0 && height != 0 && despeckleMinEmptyNeighbors != 0 &&
                            despeckleRepeat != 0)
                        {
                            mask.Despeckle(despeckleMinEmptyNeighbors, despeckleRepeat);
                        }
                    });
            Guarded(__LINE__, "Archipelago",
                    [&]
                    {
                        for (USHORT pass = 0; pass < archipelagoRepeat; ++pass)
                        {
                            RemoveIslands(mask, archipelagoOrthoGap, archipelagoDiagGap);
                        }
                    });
            for (int u = 0; u < width; ++u)
            {
                for (int v = 0; v < height; ++v)
                {
                    const float depth = raw.GetAt(u, v, 0);
                    if (mask.GetAt(u, v, 0) == 0 && IsValidSample(depth))
                    {
                        raw.SetAt(u, v, 0, -depth);
                    }
                }
            }
            hr = Guarded(__LINE__, "WRITE_DATA_IMPL(RawDepth)", [&] { return WriteRawDepth(); });
            if (FAILED(hr))
            {
                return hr;
            }
            Guarded(__LINE__, "put_System(TRUE", [&] { return put_System(1); });
            Guarded(__LINE__, "Flush raw depth",
                    [&]
                    {
                        if (loadedHere)
                        {
                            raw.Clear();
                        }
                    });
            return S_OK;
        });
}

HRESULT CScan::DisableRawPixels()
{
    return Guarded(__LINE__, "Error in DisableRawPixels()",
                   [&]() -> HRESULT
                   {
                       bool loadedHere = false;
                       HRESULT hr = Guarded(__LINE__, "Error reading raw depth",
                                            [&] { return LoadRawDepth(loadedHere); });
                       if (FAILED(hr))
                       {
                           return hr;
                       }
                       CMatrix<float, 1, 0>& raw = m_dataRawDepth.m_matrix;
                       if (raw.GetWidth() == 0 || raw.GetHeight() == 0)
                       {
                           return S_FALSE;
                       }
                       const CMatrix<int, 1, 0>& lut = m_dataVertexLUT.m_cells;
                       const int step = lut.GetFrameStep();
                       const int half = step / 2;
                       bool changed = false;
                       Guarded(__LINE__,
                               "Error iterating across u,v (" + std::to_string(lut.GetWidth()) + ", " +
                                   std::to_string(lut.GetHeight()) + ")",
                               [&]
                               {
                                   for (int mu = 0; mu < lut.GetWidth(); ++mu)
                                   {
                                       for (int mv = 0; mv < lut.GetHeight(); ++mv)
                                       {
                                           if (lut.GetAt(mu, mv, 0) >= 0)
                                           {
                                               continue;
                                           }
                                           int tu = 0;
                                           int tv = 0;
                                           lut.CellToTexture(mu, mv, tu, tv);
                                           const int row = raw.GetHeight() - 1 - tv;
                                           for (int u = std::max(0, tu - half);
                                                u < std::min(raw.GetWidth(), tu - half + step); ++u)
                                           {
                                               for (int v = std::max(0, row - half);
                                                    v < std::min(raw.GetHeight(), row - half + step); ++v)
                                               {
                                                   const float depth = raw.GetAt(u, v, 0);
                                                   if (IsValidSample(depth))
                                                   {
                                                       raw.SetAt(u, v, 0, -depth);
                                                       changed = true;
                                                   }
                                               }
                                           }
                                       }
                                   }
                               });
                       Guarded(__LINE__,
                               std::string("Error in CleanRawPixels(6, 2, 2, 2, 0, ") +
                                   (changed ? "true" : "false") + ")",
                               [&] { return CleanRawPixels(6, 2, 2, 2, 0, changed); });
                       hr = Guarded(__LINE__, "WRITE_DATA_IMPL(RawDepth)", [&] { return WriteRawDepth(); });
                       if (FAILED(hr))
                       {
                           return hr;
                       }
                       Guarded(__LINE__, "Error in Flush()",
                               [&]
                               {
                                   if (loadedHere)
                                   {
                                       raw.Clear();
                                   }
                               });
                       return S_OK;
                   });
}
