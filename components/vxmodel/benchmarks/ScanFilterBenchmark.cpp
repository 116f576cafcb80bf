// Cost of turning a depth grid of the camera's full size (2048 × 1536 samples) into a scan's mesh:
// the scan's whole Filter (raw depth to filtered depth, points, triangles, culling, normals and the
// stored streams), and its staged depth filter with each optional stage on its own, against the
// range-grid library's plain grid triangulation (CMesh::Triangulate) of the same points, timed in
// the same run.
//
// The grid is the made-up stepped plane of the end-to-end tests: every cell holds a sample, and one
// depth step crosses the grid. Counters: "vsGrid", the best run's time ÷ the grid triangulation's
// best (the whole Filter's goal is at most 5); "samples/s". The hybrid filter's windows and the
// triangle normals run on every core the process may use: `taskset -c 0` gives the one-core
// figures. The model goes to $ORVELLE_BENCH_DIR, else /dev/shm, else /tmp.

#include "compat/com/ComBstr.h"
#include "compat/com/ComObject.h"
#include "components/vxmodel/CScan.h"
#include "components/vxmodel/IFamily.h"
#include "components/vxmodel/IScan.h"
#include "components/vxmodel/Model.h"
#include "components/vxmodel/VXModelAccess.h"
#include "components/vxmodel/tests/SyntheticScan.h"
#include "framework/scan_framework/scanappframework/Matrix.h"
#include "framework/scan_framework/scanappframework/Mesh.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
using synthetic::CSyntheticScan;
using synthetic::ESurface;
using CClock = std::chrono::steady_clock;

constexpr std::int32_t kWidth = 2048;
constexpr std::int32_t kHeight = 1536;
// The longest edge the grid triangulation bridges: the depth step, not the grid's spacing.
constexpr double kMaxGap = 0.1;

const CSyntheticScan& Scan()
{
    static const CSyntheticScan scan = CSyntheticScan::Make(ESurface::SteppedPlane, kWidth, kHeight);
    return scan;
}

// The raw depth as the scan holds it: one float a cell, 0 where there is no sample.
const std::vector<float>& Depth()
{
    static const std::vector<float> depth = []
    {
        std::vector<float> grid(static_cast<std::size_t>(kWidth) * kHeight, 0.0F);
        for (const VXUVDepth& sample : Scan().m_samples)
        {
            grid[static_cast<std::size_t>(sample.v) * kWidth + static_cast<std::size_t>(sample.u)] =
                sample.depth;
        }
        return grid;
    }();
    return depth;
}

CMatrix<float, 1, 0> DepthMatrix()
{
    CMatrix<float, 1, 0> matrix;
    matrix.SetNullUse(true, 0.0F);
    matrix.Resize(kWidth, kHeight, 1);
    const std::vector<float>& depth = Depth();
    for (std::int32_t v = 0; v < kHeight; ++v)
    {
        for (std::int32_t u = 0; u < kWidth; ++u)
        {
            matrix.SetAt(u, v, 0, depth[static_cast<std::size_t>(v) * kWidth + static_cast<std::size_t>(u)]);
        }
    }
    return matrix;
}

// The range-grid library's mesh of the same points, the grid to triangulate.
CMesh& GridMesh()
{
    static CMesh* mesh = []
    {
        auto* grid = new CMesh();
        grid->ResizeMesh(kWidth, kHeight, 0);
        for (const VXUVDepth& sample : Scan().m_samples)
        {
            const Eigen::Vector3d point = Scan().ModelPoint(sample.u, sample.v, sample.depth);
            for (int c = 0; c < 3; ++c)
            {
                grid->SetAt(sample.u, sample.v, c, point[c]);
            }
        }
        return grid;
    }();
    return *mesh;
}

double Seconds(const std::function<void()>& work)
{
    const auto start = CClock::now();
    work();
    return std::chrono::duration<double>(CClock::now() - start).count();
}

// The grid triangulation's time, the best of three, taken once per run.
double GridSeconds()
{
    static const double seconds = []
    {
        double best = 1e9;
        for (int i = 0; i < 3; ++i)
        {
            best = std::min(best, Seconds([] { GridMesh().Triangulate(kMaxGap); }));
        }
        return best;
    }();
    return seconds;
}

// "vsGrid" compares best runs with best runs, so that a run slowed by other work on the machine
// counts against neither side.
void Report(benchmark::State& state, double seconds, double best)
{
    const double perRun =
        seconds / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["vsGrid"] = best / GridSeconds();
    state.counters["samples/s"] = static_cast<double>(Scan().m_samples.size()) / perRun;
}

void GridTriangulation(benchmark::State& state)
{
    double seconds = 0.0;
    double best = 1e9;
    for (auto _ : state)
    {
        const double run = Seconds([] { GridMesh().Triangulate(kMaxGap); });
        state.SetIterationTime(run);
        seconds += run;
        best = std::min(best, run);
    }
    state.counters["triangles"] = static_cast<double>(GridMesh().GetTopology().GetTriangles().size());
    Report(state, seconds, best);
}
BENCHMARK(GridTriangulation)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

std::string Folder()
{
    if (const char* folder = std::getenv("ORVELLE_BENCH_DIR"))
    {
        return folder;
    }
    struct stat info = {};
    return ::stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) ? "/dev/shm" : "/tmp";
}

// A model with one scan, made for the run and removed at its end.
class CBenchModel
{
public:
    CBenchModel() : m_path(Folder() + "/scanfilter-" + std::to_string(::getpid()) + ".scn")
    {
        CComObject<CModel>* object = nullptr;
        if (FAILED(CComObject<CModel>::CreateInstance(&object)))
        {
            return;
        }
        m_model = object;
        CComPtr<IFamily> root;
        if (FAILED(m_model->AccessKey(VXAccessConstant())) ||
            FAILED(m_model->Create(CComBSTR::FromUtf8(m_path), vxFileReadWrite)) ||
            FAILED(m_model->get_Root(&root)) || FAILED(root->get_AddScan(CComBSTR(u"S1"), &m_scan)))
        {
            m_scan.Release();
        }
    }
    ~CBenchModel()
    {
        m_scan.Release();
        if (m_model)
        {
            m_model->Close();
        }
        std::filesystem::remove(m_path);
    }

    std::string m_path;
    CComPtr<IModel> m_model;
    CComPtr<IScan> m_scan;
};

// The scan's staged depth filter with the scan engine's settings, only the optional stages that
// `enable` turns on running (the crop to the samples and the closing of single-cell holes always
// run), on a fresh copy of the grid each run.
void DepthStage(benchmark::State& state, void (*enable)(VXFilterParms&))
{
    CBenchModel bench;
    if (!bench.m_scan)
    {
        state.SkipWithError("The scan could not be made.");
        return;
    }
    CScan* scan = static_cast<CScan*>(static_cast<IScan*>(bench.m_scan));
    VXFilterParms settings = Scan().m_filterParms;
    settings.run_curvature_filter = 0;
    enable(settings);
    double seconds = 0.0;
    double best = 1e9;
    for (auto _ : state)
    {
        CMatrix<float, 1, 0> matrix = DepthMatrix();
        VXFilterParms parms = settings;
        HRESULT hr = S_OK;
        const double run = Seconds([&] { hr = scan->FilterDepthMatrix(matrix, parms); });
        if (FAILED(hr))
        {
            state.SkipWithError("The depth filter failed.");
            return;
        }
        state.SetIterationTime(run);
        seconds += run;
        best = std::min(best, run);
    }
    Report(state, seconds, best);
}

// The scan's whole Filter with the scan engine's settings (the flare filter on): the scan filled
// once, then its raw depth filtered into a new mesh and stored each run.
void WholeFilter(benchmark::State& state)
{
    CBenchModel bench;
    if (!bench.m_scan || FAILED(Scan().Fill(bench.m_scan)))
    {
        state.SkipWithError("The scan could not be made.");
        return;
    }
    double seconds = 0.0;
    double best = 1e9;
    for (auto _ : state)
    {
        VXFilterParms parms = Scan().m_filterParms;
        HRESULT hr = S_OK;
        const double run = Seconds([&] { hr = bench.m_scan->Filter(&parms); });
        if (hr != S_OK)
        {
            state.SkipWithError("Filter failed.");
            return;
        }
        state.SetIterationTime(run);
        seconds += run;
        best = std::min(best, run);
    }
    LONG triangles = 0;
    if (SUCCEEDED(bench.m_scan->get_TriangleCount(&triangles)))
    {
        state.counters["triangles"] = triangles;
    }
    Report(state, seconds, best);
}
BENCHMARK(WholeFilter)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

struct SStage
{
    const char* name;
    void (*enable)(VXFilterParms&);
};

const SStage kStages[] = {
    {"Base", [](VXFilterParms&) {}},
    {"Despeckle", [](VXFilterParms& p) { p.enable_despeckle = 1; }},
    {"Curvature", [](VXFilterParms& p) { p.run_curvature_filter = 1; }},
    {"Archipelago", [](VXFilterParms& p) { p.enable_archipelago = 1; }},
    {"Outlier", [](VXFilterParms& p) { p.enable_outlier = 1; }},
    {"Patch", [](VXFilterParms& p) { p.enable_patch = 1; }},
    {"Interpolate", [](VXFilterParms& p) { p.enable_interpolate = 1; }},
    {"Median", [](VXFilterParms& p) { p.enable_median = 1; }},
    {"Convolve", [](VXFilterParms& p) { p.enable_convolve = 1; }},
    {"Decimate",
     [](VXFilterParms& p)
     {
         p.enable_decimate = 1;
         p.decimation = 2;
     }},
};

const bool kStagesRegistered = []
{
    for (const SStage& stage : kStages)
    {
        benchmark::RegisterBenchmark((std::string("DepthStage/") + stage.name).c_str(),
                                     [enable = stage.enable](benchmark::State& state)
                                     { DepthStage(state, enable); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(3);
    }
    return true;
}();
} // namespace
