// Cost of meshing a range grid of the camera's full size (2048 x 1536 samples): triangulating it,
// and writing its OBJ file set against writing the same bytes with plain fwrite in the same run.
// The grid is a gently curved surface with holes and one depth step, so the gap limit keeps some
// quads open as in a real scan.
//
// Counters: triangles per second (Triangulate); bytes of OBJ written per second, fwrite's bytes per
// second over the same bytes (timed right after each write) and "vsFwrite", the writer's rate as a
// fraction of fwrite's. Files go to $ORVELLE_BENCH_DIR, else /dev/shm, else /tmp: on a
// memory file system the comparison shows the formatting cost rather than the disk's.

#include "framework/scan_framework/scanappframework/Mesh.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kWidth = 2048;
constexpr int kHeight = 1536;
constexpr double kSpacing = 0.02;
constexpr double kMaxGap = 0.1;

CMesh& ScanMesh()
{
    static CMesh* mesh = []
    {
        auto* grid = new CMesh();
        grid->ResizeMesh(kWidth, kHeight, 0);
        for (int y = 0; y < kHeight; ++y)
        {
            for (int x = 0; x < kWidth; ++x)
            {
                const double dx = x - 900.0;
                const double dy = y - 700.0;
                // Round holes where the stripes found nothing.
                if (std::fmod(std::hypot(dx, dy), 300.0) < 6.0 && (x / 64 + y / 64) % 3 == 0)
                {
                    continue;
                }
                const double step = x > 1500 ? 0.5 : 0.0;
                const double z = 10.0 + 0.00002 * (dx * dx + dy * dy) * kSpacing + step;
                grid->SetAt(x, y, 0, x * kSpacing);
                grid->SetAt(x, y, 1, y * kSpacing);
                grid->SetAt(x, y, 2, z);
            }
        }
        return grid;
    }();
    return *mesh;
}

std::string Folder()
{
    if (const char* folder = std::getenv("ORVELLE_BENCH_DIR"))
    {
        return folder;
    }
    struct stat info = {};
    return ::stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) ? "/dev/shm" : "/tmp";
}

void Triangulate(benchmark::State& state)
{
    CMesh& mesh = ScanMesh();
    std::size_t triangles = 0;
    for (auto _ : state)
    {
        mesh.Triangulate(kMaxGap);
        triangles = mesh.GetTopology().GetTriangles().size();
        benchmark::DoNotOptimize(triangles);
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["triangles/s"] =
        benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Triangulate)->Unit(benchmark::kMillisecond)->UseRealTime();

// Seconds to write the bytes with fwrite and close the file.
double SecondsToFwrite(const std::string& bytes, const std::string& path)
{
    const auto start = std::chrono::steady_clock::now();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file)
    {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::remove(path.c_str());
    return seconds;
}

// Each iteration writes the OBJ file set and then the same bytes with fwrite, so that both see the
// same machine state; the figures are the sums over all iterations.
void WriteObj(benchmark::State& state)
{
    CMesh& mesh = ScanMesh();
    mesh.Triangulate(kMaxGap);
    const std::string base = Folder() + "/orvelle-mesh-benchmark-" + std::to_string(::getpid());
    mesh.Write((base + ".obj").c_str());
    std::ifstream written(base + ".obj", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    double writerSeconds = 0.0;
    double fwriteSeconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(mesh.Write((base + ".obj").c_str()));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        writerSeconds += seconds;
        state.SetIterationTime(seconds);
        fwriteSeconds += SecondsToFwrite(bytes, base + ".plain");
    }
    std::remove((base + ".obj").c_str());
    std::remove((base + ".mtl").c_str());
    const double megabytes =
        static_cast<double>(bytes.size()) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
    state.counters["MB/s"] = megabytes / writerSeconds;
    state.counters["fwriteMB/s"] = megabytes / fwriteSeconds;
    state.counters["vsFwrite"] = fwriteSeconds / writerSeconds;
}
BENCHMARK(WriteObj)->Unit(benchmark::kMillisecond)->UseManualTime();
} // namespace
