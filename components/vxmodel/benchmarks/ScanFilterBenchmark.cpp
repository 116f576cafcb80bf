// Cost of turning a depth grid of the camera's full size (2048 × 1536 samples) into a scan's mesh:
// the scan's whole Filter (raw depth to filtered depth, points, triangles, culling, normals and the
// stored streams), and each depth filter stage on its own, against the range-grid library's plain
// grid triangulation (CMesh::Triangulate) of the same points, timed in the same run.
//
// The grid is the made-up stepped plane of the end-to-end tests: every cell holds a sample, and one
// depth step crosses the grid. Counters: "vsGrid", the time of one run ÷ the grid triangulation's
// (the whole Filter's goal is at most 5); "samples/s". Every stage runs on one core: none of them
// splits its grid over threads. The model goes to $ORVELLE_BENCH_DIR, else /dev/shm, else /tmp.

#include "compat/com/ComBstr.h"
#include "compat/com/ComObject.h"
#include "components/vxmodel/CFlareCurvatureFilter.h"
#include "components/vxmodel/CHybridFilter.h"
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

void Report(benchmark::State& state, double seconds)
{
    const double perRun =
        seconds / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["vsGrid"] = perRun / GridSeconds();
    state.counters["samples/s"] = static_cast<double>(Scan().m_samples.size()) / perRun;
}

void GridTriangulation(benchmark::State& state)
{
    double seconds = 0.0;
    for (auto _ : state)
    {
        const double run = Seconds([] { GridMesh().Triangulate(kMaxGap); });
        state.SetIterationTime(run);
        seconds += run;
    }
    state.counters["triangles"] = static_cast<double>(GridMesh().GetTopology().GetTriangles().size());
    Report(state, seconds);
}
BENCHMARK(GridTriangulation)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// One depth filter stage on a fresh copy of the grid each run; only the stage is timed.
void MatrixStage(benchmark::State& state, const std::function<void(CMatrix<float, 1, 0>&)>& stage)
{
    double seconds = 0.0;
    for (auto _ : state)
    {
        CMatrix<float, 1, 0> matrix = DepthMatrix();
        const double run = Seconds([&] { stage(matrix); });
        state.SetIterationTime(run);
        seconds += run;
    }
    Report(state, seconds);
}

void RawStage(benchmark::State& state, const std::function<void(std::vector<float>&)>& stage)
{
    double seconds = 0.0;
    for (auto _ : state)
    {
        std::vector<float> grid = Depth();
        const double run = Seconds([&] { stage(grid); });
        state.SetIterationTime(run);
        seconds += run;
    }
    Report(state, seconds);
}

void StageConvolve(benchmark::State& state)
{
    MatrixStage(state, [](CMatrix<float, 1, 0>& m) { m.Convolve(3, 3, 0.5, 0.5, 1); });
}
void StageDespeckle(benchmark::State& state)
{
    MatrixStage(state, [](CMatrix<float, 1, 0>& m) { m.Despeckle(5, 1); });
}
void StagePatch(benchmark::State& state)
{
    MatrixStage(state, [](CMatrix<float, 1, 0>& m) { m.Patch(6, 1); });
}
void StageInterpolate(benchmark::State& state)
{
    MatrixStage(state, [](CMatrix<float, 1, 0>& m) { m.Interpolate(2, 2, 2); });
}
void StageFlareCurvature(benchmark::State& state)
{
    RawStage(state,
             [](std::vector<float>& grid)
             {
                 const std::unique_ptr<CFlareCurvatureFilter> filter =
                     CFlareCurvatureFilter::FromParms(Scan().m_filterParms);
                 // The grid's lateral extent in inches at the working depth and its camera angles.
                 filter->Filter(grid.data(), kWidth, kHeight, kWidth * sizeof(float), -2.8F, 2.8F, -0.38F,
                                0.38F);
             });
}
void StageHybrid(benchmark::State& state)
{
    RawStage(state,
             [](std::vector<float>& grid)
             {
                 CHybridFilter filter;
                 filter.SetParameters(7.0, 1);
                 filter.Filter(grid.data(), kWidth, kHeight, kWidth * sizeof(float), 0, 0);
             });
}
BENCHMARK(StageConvolve)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(StageDespeckle)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(StagePatch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(StageInterpolate)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(StageFlareCurvature)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(StageHybrid)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
