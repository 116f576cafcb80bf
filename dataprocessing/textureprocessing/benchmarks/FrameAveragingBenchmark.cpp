// Cost of averaging camera frames of 2048 × 1536 pixels, set against copying the same bytes with
// memcpy in the same run. Each iteration adds four frames and writes their average, as the image
// integrator does for one view: through the accumulator alone (AverageFrames) and through the raw
// image averager, which also checks each frame and allocates the resulting image (AverageRawImages).
// Counters: frames per second, bytes of frame data processed per second, memcpy's bytes per second over the
// same frames (timed just before), and "vsMemcpy", the throughput as a fraction of memcpy's (1.0 would mean
// averaging runs as fast as copying the frames once; the copies themselves come out near 1).

#include "dataprocessing/textureprocessing/DataAverager.h"
#include "dataprocessing/textureprocessing/RawImageDataAvenger.h"
#include "dataprocessing/textureprocessing/tests/RawFrames.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr std::uint32_t kWidth = 2048;
constexpr std::uint32_t kHeight = 1536;
constexpr std::uint32_t kPixels = kWidth * kHeight;
constexpr int kFrames = 4;

template <class T> std::vector<std::vector<T>> NoisyFrames()
{
    std::vector<std::vector<T>> frames(kFrames, std::vector<T>(kPixels));
    std::uint32_t state = 12345;
    for (auto& frame : frames)
    {
        for (T& sample : frame)
        {
            state = state * 1664525u + 1013904223u;
            sample = static_cast<T>(state >> (32 - 8 * sizeof(T)));
        }
    }
    return frames;
}

// Seconds per copy of all frames, the best of several tries, measured beside the benchmark it
// is compared with so that both see the same machine state.
template <class T> double SecondsToCopy(const std::vector<std::vector<T>>& frames, std::vector<T>& target)
{
    double best = 1e9;
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        const auto start = std::chrono::steady_clock::now();
        for (const auto& frame : frames)
        {
            std::memcpy(target.data(), frame.data(), kPixels * sizeof(T));
            benchmark::ClobberMemory();
        }
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Rates of a run of state.iterations() that took loopSeconds, and its throughput as a fraction of
// memcpy's over the same frames.
template <class T> void SetRates(benchmark::State& state, double loopSeconds, double memcpySeconds)
{
    const double frameBytes = static_cast<double>(kPixels) * sizeof(T);
    const double iterations = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(iterations * kFrames * frameBytes));
    state.counters["frames"] = benchmark::Counter(iterations * kFrames, benchmark::Counter::kIsRate);
    state.counters["memcpyBytesPerSecond"] = benchmark::Counter(kFrames * frameBytes / memcpySeconds);
    state.counters["vsMemcpy"] = benchmark::Counter(memcpySeconds * iterations / loopSeconds);
}

template <class T> void AverageFrames(benchmark::State& state)
{
    const auto frames = NoisyFrames<T>();
    std::vector<T> average(kPixels);
    const double memcpySeconds = SecondsToCopy(frames, average);
    CDataAverager<T> averager;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        averager.Clear();
        for (const auto& frame : frames)
        {
            averager.Add(frame.data(), kPixels);
        }
        averager.GetAverage(average.data());
        benchmark::DoNotOptimize(average.data());
        benchmark::ClobberMemory();
    }
    SetRates<T>(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                memcpySeconds);
}

template <class T> void AverageRawImages(benchmark::State& state)
{
    const auto frames = NoisyFrames<T>();
    std::vector<CRefPtr<IRawImageData>> raws;
    for (const auto& frame : frames)
    {
        SRawFrame shape;
        shape.samples.assign(frame.begin(), frame.end());
        shape.rows = kHeight;
        shape.bytesPerSample = sizeof(T);
        raws.emplace_back(NewRawFrame(shape));
    }
    std::vector<T> target(kPixels);
    const double memcpySeconds = SecondsToCopy(frames, target);
    CRefPtr<CRawImageDataAvenger> averager(new CRawImageDataAvenger());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        averager->Clear();
        for (const auto& raw : raws)
        {
            averager->AddImage(raw);
        }
        CRefPtr<IRawImageData> average = averager->GetAveragedImage();
        benchmark::DoNotOptimize(average.Get());
    }
    SetRates<T>(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                memcpySeconds);
}

template <class T> void CopyFrames(benchmark::State& state)
{
    const auto frames = NoisyFrames<T>();
    std::vector<T> target(kPixels);
    const double memcpySeconds = SecondsToCopy(frames, target);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        for (const auto& frame : frames)
        {
            std::memcpy(target.data(), frame.data(), kPixels * sizeof(T));
            benchmark::ClobberMemory();
        }
    }
    SetRates<T>(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                memcpySeconds);
}

BENCHMARK(AverageFrames<std::uint8_t>)
    ->Name("AverageFrames/8bit")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(AverageFrames<std::uint16_t>)
    ->Name("AverageFrames/16bit")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(AverageRawImages<std::uint8_t>)
    ->Name("AverageRawImages/8bit")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(AverageRawImages<std::uint16_t>)
    ->Name("AverageRawImages/16bit")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CopyFrames<std::uint8_t>)->Name("MemcpyFrames/8bit")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CopyFrames<std::uint16_t>)
    ->Name("MemcpyFrames/16bit")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace
