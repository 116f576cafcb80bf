// Demosaic of full sensor frames (2048 × 1536, 8-bit) per colour encoding, on one thread. Each
// iteration times one demosaic (SetImage and GetRGBImage, reusing the RGB image) and one memcpy of
// the same raw frame; "ratio" is the demosaic's raw bytes per second over memcpy's, the share of
// the physical limit reached. A demosaic writes three planes per frame, so 1/3 is about the most a
// demosaic can reach against a copy of one plane.

#include "dataprocessing/textureprocessing/DemosaicFilter.h"

#include "device/ZoranUSB2ScanlineHeader.h"
#include "framework/scan_framework/common/RawImageData.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr std::uint16_t kWidth = 2048;
constexpr std::uint16_t kHeight = 1536;
constexpr std::size_t kFrameBytes = std::size_t{kWidth} * kHeight;

CRefPtr<CRawImageData> NewSensorFrame(std::int32_t encoding)
{
    auto pixels = std::make_unique<std::uint8_t[]>(kFrameBytes);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < kFrameBytes; ++i)
    {
        state = state * 1664525u + 1013904223u;
        pixels[i] = static_cast<std::uint8_t>(state >> 24);
    }
    CRefPtr<CRawImageData> raw = new CRawImageData();
    raw->SetBuffer(std::move(pixels), static_cast<std::uint32_t>(kFrameBytes));
    raw->SetFrameFormat(encoding, 0, 0);
    std::uint8_t record[IScanlineHeader::kSubFrameSize] = {1};
    CRefPtr<CZoranUSB2ScanlineHeader> header = new CZoranUSB2ScanlineHeader();
    header->Populate(record, sizeof record);
    header->SetColumnsToSend(kWidth, 0);
    header->SetRowsToSend(kHeight, 0);
    raw->SetHeader(CRefPtr<IScanlineHeader>(header));
    return raw;
}

using CClock = std::chrono::steady_clock;

double Seconds(CClock::time_point from, CClock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Arguments: colour encoding, rotation in degrees, sharpen flag.
void Demosaic(benchmark::State& state)
{
    const auto encoding = static_cast<std::int32_t>(state.range(0));
    CRefPtr<CRawImageData> raw = NewSensorFrame(encoding);
    CDemosaicFilter filter;
    filter.SetRotation(static_cast<std::int32_t>(state.range(1)));
    const bool sharpen = state.range(2) != 0;
    std::vector<std::uint8_t> copy(kFrameBytes, 1);
    double demosaicSeconds = 0;
    double copySeconds = 0;
    for (auto _ : state)
    {
        const auto start = CClock::now();
        filter.SetImage(raw, true);
        CRefPtr<CDemosaicFilter::CByteImage> rgb = filter.GetRGBImage(sharpen, true);
        benchmark::DoNotOptimize(rgb->GetPlane(0));
        const auto demosaiced = CClock::now();
        std::memcpy(copy.data(), raw->GetBuffer(0), kFrameBytes);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        const auto copied = CClock::now();
        demosaicSeconds += Seconds(start, demosaiced);
        copySeconds += Seconds(demosaiced, copied);
        state.SetIterationTime(Seconds(start, demosaiced));
    }
    const double frames = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(frames * kFrameBytes));
    state.counters["fps"] = frames / demosaicSeconds;
    state.counters["memcpy_GBps"] = frames * kFrameBytes / copySeconds / 1e9;
    state.counters["ratio"] = copySeconds / demosaicSeconds;
}

// The sensor's encodings: the four Bayer cells, interleaved bytes and no mosaic; then the raw image
// processor's own setting (−90°), and the sharpened green it asks for when interpolating colour.
BENCHMARK(Demosaic)
    ->ArgNames({"encoding", "angle", "sharpen"})
    ->Args({1, 0, 0})
    ->Args({2, 0, 0})
    ->Args({3, 0, 0})
    ->Args({4, 0, 0})
    ->Args({6, 0, 0})
    ->Args({0, 0, 0})
    ->Args({3, -90, 0})
    ->Args({3, 90, 0})
    ->Args({3, 180, 0})
    ->Args({3, 0, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
} // namespace
