// The point generator on a full sweep: four active lasers, eight stripe planes, every pixel of every
// plane holding a position of its laser, then the merge into one depth image and the points. Sizes:
// VGA, the half-resolution red image of the 2048 × 1536 sensor (the planes of a scan) and the full
// sensor.

#include "dataprocessing/textureprocessing/LaserIDData.h"
#include "dataprocessing/textureprocessing/LaserIntersectionData.h"
#include "dataprocessing/textureprocessing/LaserScanData.h"
#include "dataprocessing/textureprocessing/PointGenerator.h"
#include "dataprocessing/textureprocessing/tests/PointGeneratorFixture.h"
#include "shared/imaging/PlanarRGBImage.h"

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace pointgentest;

namespace
{
constexpr std::int32_t kPlanes = 8;

struct SSweep
{
    CRefPtr<CTestCalibration> calibration;
    CRefPtr<CLaserScanData> scan;
};

SSweep MakeSweep(std::int32_t width, std::int32_t height)
{
    SSweep sweep{CRefPtr<CTestCalibration>(new CTestCalibration(width, height)),
                 CRefPtr<CLaserScanData>(new CLaserScanData())};
    sweep.calibration->SetPandriveCount(3600 * 4);
    for (int laser = 0; laser < 4; ++laser)
    {
        sweep.calibration->AddLaser(3.0, true);
    }
    CRefPtr<CLaserIntersectionData> intersection(new CLaserIntersectionData());
    intersection->SetImageInfo(width, height, false, false);
    intersection->SetPanMultiplier(1);
    LaserPositionPlanes planes(kPlanes, LaserPositionPlane(width * height));
    CRefPtr<CLaserIDData> ids(new CLaserIDData(width, height, kPlanes));
    LaserIDPlanes& idPlanes = *ids->GetIDPlanes(1);
    for (std::int32_t p = 0; p < kPlanes; ++p)
    {
        // A sweep: the position grows along each row, as a stripe crosses the image.
        for (std::int32_t r = 0; r < height; ++r)
        {
            for (std::int32_t c = 0; c < width; ++c)
            {
                planes[static_cast<std::size_t>(p)][static_cast<std::size_t>(r * width + c)] =
                    600 + 3 * c + p;
            }
        }
        std::fill(idPlanes[static_cast<std::size_t>(p)].begin(), idPlanes[static_cast<std::size_t>(p)].end(),
                  static_cast<std::uint8_t>(p % 4));
    }
    intersection->SetPlanes(std::move(planes), kPlanes, 1);
    sweep.scan->SetIntersectionData(intersection);
    sweep.scan->SetLaserIDData(ids);
    sweep.scan->SetRegion(0, 0, width, height);
    return sweep;
}

void AveragedDepthAndPoints(benchmark::State& state)
{
    const auto width = static_cast<std::int32_t>(state.range(0));
    const auto height = static_cast<std::int32_t>(state.range(1));
    const SSweep sweep = MakeSweep(width, height);
    for (auto _ : state)
    {
        CRefPtr<CPointGenerator> generator(new CPointGenerator());
        generator->SetCalibration(sweep.calibration);
        generator->SetLaserScanData(sweep.scan, 1);
        generator->SetROI(-12.0f, 12.0f, 0.0f, 24.0f);
        CRefPtr<IPointGenerator::CFloatImage> xyz;
        generator->GenerateXYZ(xyz, nullptr);
        benchmark::DoNotOptimize(xyz.Get());
    }
    state.SetItemsProcessed(state.iterations() * width * height * kPlanes);
}
BENCHMARK(AveragedDepthAndPoints)
    ->ArgNames({"width", "height"})
    ->Args({640, 480})
    ->Args({1024, 768})
    ->Args({2048, 1536})
    ->Unit(benchmark::kMillisecond);
} // namespace
