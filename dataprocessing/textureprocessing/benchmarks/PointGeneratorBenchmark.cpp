// The point generator on a full VGA sweep: four active lasers, eight stripe planes, every pixel of
// every plane holding a position of its laser, then the merge into one depth image and the points.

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
constexpr std::int32_t kWidth = 640;
constexpr std::int32_t kHeight = 480;
constexpr std::int32_t kPlanes = 8;

struct SSweep
{
    CRefPtr<CTestCalibration> calibration;
    CRefPtr<CLaserScanData> scan;
};

SSweep MakeSweep()
{
    SSweep sweep{CRefPtr<CTestCalibration>(new CTestCalibration(kWidth, kHeight)),
                 CRefPtr<CLaserScanData>(new CLaserScanData())};
    sweep.calibration->SetPandriveCount(3600 * 4);
    for (int laser = 0; laser < 4; ++laser)
    {
        sweep.calibration->AddLaser(3.0, true);
    }
    CRefPtr<CLaserIntersectionData> intersection(new CLaserIntersectionData());
    intersection->SetImageInfo(kWidth, kHeight, false, false);
    intersection->SetPanMultiplier(1);
    LaserPositionPlanes planes(kPlanes, LaserPositionPlane(kWidth * kHeight));
    CRefPtr<CLaserIDData> ids(new CLaserIDData(kWidth, kHeight, kPlanes));
    LaserIDPlanes& idPlanes = *ids->GetIDPlanes(1);
    for (std::int32_t p = 0; p < kPlanes; ++p)
    {
        // A sweep: the position grows along each row, as a stripe crosses the image.
        for (std::int32_t r = 0; r < kHeight; ++r)
        {
            for (std::int32_t c = 0; c < kWidth; ++c)
            {
                planes[static_cast<std::size_t>(p)][static_cast<std::size_t>(r * kWidth + c)] =
                    600 + 3 * c + p;
            }
        }
        std::fill(idPlanes[static_cast<std::size_t>(p)].begin(), idPlanes[static_cast<std::size_t>(p)].end(),
                  static_cast<std::uint8_t>(p % 4));
    }
    intersection->SetPlanes(std::move(planes), kPlanes, 1);
    sweep.scan->SetIntersectionData(intersection);
    sweep.scan->SetLaserIDData(ids);
    sweep.scan->SetRegion(0, 0, kWidth, kHeight);
    return sweep;
}

void AveragedDepthAndPoints(benchmark::State& state)
{
    const SSweep sweep = MakeSweep();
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
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight * kPlanes);
}
BENCHMARK(AveragedDepthAndPoints)->Unit(benchmark::kMillisecond);
} // namespace
