#include "components/vxmodel/CFlareCurvatureFilter.h"
#include "components/vxmodel/CHybridFilter.h"
#include "components/vxmodel/CScan.h"
#include "components/vxmodel/StoreMatrixOperations.h"

#include "compat/com/ComBstr.h"
#include "shared/system/Error.h"

#include <algorithm>
#include <string>

// The staged depth filter. Stages 2 and 1 work on the scan's grid itself; the others on a copy cut
// to the samples' bounding box, which is written back at the end.

namespace
{
using CDepthGrid = CMatrix<float, 1, 0>;

// Reports the stages through the model's progress event, in equal shares.
class CStageProgress
{
public:
    CStageProgress(IModel* model, int steps) : m_model(model), m_step(1.0f / static_cast<float>(steps)) {}

    void Start() { Send(u"Processing Data"); }
    void Stage(int number)
    {
        m_done += m_step;
        Send((u"Processing Data (Stage " + std::u16string(Digits(number)) + u")").c_str());
    }
    void Finish()
    {
        m_done += m_step;
        Send(u"Depth Processing Complete");
    }

private:
    static std::u16string Digits(int number)
    {
        const std::string text = std::to_string(number);
        return std::u16string(text.begin(), text.end());
    }
    void Send(const OLECHAR* text)
    {
        if (m_model != nullptr)
        {
            CComBSTR message(text);
            m_model->FireProgress(message, m_done);
        }
    }

    IModel* m_model;
    float m_step;
    float m_done = 0.0f;
};

// The region of interest, or the whole grid when none is set.
void Region(const CDepthGrid& grid, int& x0, int& x1, int& y0, int& y1)
{
    grid.GetROI(x0, x1, y0, y1);
    if (x1 < x0 || y1 < y0)
    {
        x0 = 0;
        y0 = 0;
        x1 = grid.GetWidth() - 1;
        y1 = grid.GetHeight() - 1;
    }
}

template <class Filter> void RunOnRegion(CDepthGrid& grid, Filter&& filter)
{
    int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
    Region(grid, x0, x1, y0, y1);
    if (x1 < x0 || y1 < y0)
    {
        return;
    }
    filter(&grid.Cell(x0, y0, 0), static_cast<std::uint32_t>(x1 - x0 + 1),
           static_cast<std::uint32_t>(y1 - y0 + 1), static_cast<std::uint32_t>(grid.GetPitchBytes()));
}

bool HybridRuns(const CDepthGrid& depth, const VXFilterParms& parms)
{
    return parms.enable_median != 0 && depth.GetWidth() > parms.median_width &&
           depth.GetHeight() > parms.median_height;
}

void LogChain(IModel* model, CError* error)
{
    for (CError* item = error; item != nullptr && model != nullptr; item = item->GetInnerError())
    {
        CComBSTR line = CComBSTR::FromUtf8(item->GetMessage() != nullptr ? item->GetMessage() : "");
        model->FireLog(line);
    }
}

void LogLine(IModel* model, const char* text)
{
    if (model != nullptr)
    {
        CComBSTR line = CComBSTR::FromUtf8(text);
        model->FireLog(line);
    }
}
} // namespace

HRESULT CScan::FilterDepthMatrix(CDepthGrid& depth, VXFilterParms& parms)
{
    CMethodTrace trace(this, u"CScan::FilterDepthMatrix");
    IModel* model = Model();
    parms.run_texture_artifact_removal = 0;

    // A scale or a decimation below 1 would divide by zero or write back with no stride: refused
    // before anything changes.
    if ((parms.run_curvature_filter != 0 && parms.nLowResScaleU < 1) ||
        (parms.enable_decimate != 0 && parms.decimation < 1))
    {
        LogLine(model, "Depth filter settings out of range: a scale or decimation below 1.");
        return CStoreMethod::Fail(E_INVALIDARG);
    }

    const bool hybrid = HybridRuns(depth, parms);
    int steps = 3;
    for (const bool on : {parms.enable_despeckle != 0, parms.run_curvature_filter != 0,
                          parms.enable_archipelago != 0, parms.enable_outlier != 0, parms.enable_patch != 0,
                          hybrid, parms.enable_convolve != 0, parms.enable_decimate != 0})
    {
        steps += on ? 1 : 0;
    }
    CStageProgress progress(model, steps);

    try
    {
        progress.Start();
        if (parms.enable_despeckle != 0)
        {
            progress.Stage(2);
            depth.Despeckle(static_cast<unsigned short>(parms.despeckle_min_empty_neighbors),
                            parms.despeckle_repeat);
        }
        if (parms.run_curvature_filter != 0)
        {
            progress.Stage(1);
            if (auto flare = CFlareCurvatureFilter::FromParms(parms))
            {
                RunOnRegion(depth,
                            [&](float* data, std::uint32_t width, std::uint32_t height, std::uint32_t pitch)
                            {
                                flare->Filter(data, width, height, pitch, parms.curvflt_fx1,
                                              parms.curvflt_fx2, parms.curvflt_fx3, parms.curvflt_fx4);
                            });
            }
            depth.Despeckle(
                static_cast<unsigned short>(std::max<int>(6, parms.despeckle_min_empty_neighbors)), 1);
        }

        CDepthGrid work(depth);
        progress.Stage(3);
        int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
        Region(work, x0, x1, y0, y1);
        work.SetROI(x0, x1, y0, y1);
        if (work.IsEmpty() || work.CountNonNull() == 0 || !work.SetROIToNonNull())
        {
            return S_FALSE;
        }
        work.GetROI(x0, x1, y0, y1);
        if (!work.Crop(x0, x1, y0, y1))
        {
            throw new CError(nullptr, "Could not cut the depth grid to its samples.");
        }

        const auto gap = [](SHORT value) { return static_cast<unsigned>(std::max<int>(0, value)); };
        if (parms.enable_archipelago != 0)
        {
            progress.Stage(4);
            RemoveIslands(work, gap(parms.archipelago_ortho_gap), gap(parms.archipelago_diag_gap));
        }
        if (parms.enable_outlier != 0)
        {
            progress.Stage(5);
            work.Delta(static_cast<double>(parms.outlier_threshold) * 2.0 * parms.cull_max_triangle_length,
                       parms.outlier_width, parms.outlier_height);
        }
        if (parms.enable_patch != 0)
        {
            progress.Stage(6);
            work.Patch(static_cast<unsigned short>(parms.patch_min_nonempty_neighbors), parms.patch_repeat);
        }

        progress.Stage(7);
        CDepthGrid sparse;
        if (parms.enable_interpolate != 0)
        {
            work.Interpolate(0, gap(parms.interpolate_vert_gap), 0, 0.0, 1.0, 0.0);
            work.Interpolate(gap(parms.interpolate_horiz_gap), 0, 0, 1.0, 0.0, 0.0);
            work.Interpolate(0, 0, gap(parms.interpolate_diag_gap), 0.0, 0.0, 0.5);
        }
        else
        {
            // A temporary fill, so that the smoothing sees closed rows and columns; undone below.
            sparse = work;
            work.Interpolate(0, 3, 0, 0.0, 1.0, 0.0);
            work.Interpolate(3, 0, 0, 1.0, 0.0, 0.0);
        }

        if (hybrid)
        {
            progress.Stage(8);
            CHybridFilter filter;
            filter.SetParameters(parms.nominal_depth, static_cast<std::uint32_t>(parms.median_th - 1));
            RunOnRegion(work, [&](float* data, std::uint32_t width, std::uint32_t height, std::uint32_t pitch)
                        { filter.Filter(data, width, height, pitch, 0, 0); });
        }
        if (parms.enable_convolve != 0)
        {
            progress.Stage(9);
            if (parms.convolve_horiz_weight >= 0.001f && parms.convolve_vert_weight >= 0.001f)
            {
                work.Convolve(parms.convolve_width, parms.convolve_height, parms.convolve_horiz_weight,
                              parms.convolve_vert_weight, parms.convolve_repeat);
            }
        }

        if (parms.enable_interpolate == 0)
        {
            for (int y = 0; y < work.GetHeight(); ++y)
            {
                for (int x = 0; x < work.GetWidth(); ++x)
                {
                    if (!work.IsNull(x, y, 0) && sparse.IsNull(x, y, 0))
                    {
                        work.SetNull(x, y, 0);
                    }
                }
            }
            work.Patch(8, 1);
        }

        int stride = 1;
        if (parms.enable_decimate != 0)
        {
            progress.Stage(10);
            DecimateWithFixUp(work, static_cast<unsigned short>(parms.decimation));
            stride = parms.decimation;
        }

        depth.FillNull();
        for (int i = 0; i < work.GetHeight(); ++i)
        {
            const int y = y0 + i * stride;
            for (int j = 0; j < work.GetWidth(); ++j)
            {
                const int x = x0 + j * stride;
                if (x < depth.GetWidth() && y < depth.GetHeight())
                {
                    depth.SetAt(x, y, 0, work.GetAt(j, i, 0));
                }
            }
        }
        progress.Finish();
        return S_OK;
    }
    catch (CError* error)
    {
        LogChain(model, error);
        delete error;
    }
    catch (...)
    {
        LogLine(model, "Generic Error while running depth matrix filters");
    }
    return E_FAIL;
}
