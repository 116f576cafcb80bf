// Stripe detection on a sweep of red frames: the stripe analyzer (differencing, temporal window,
// edge search and the per-pixel position planes) against a plain peak-and-centroid stripe finder
// (per row: the peak column of each stripe, then the intensity-weighted centroid of the few pixels
// around it), on the full-size red image of a 2048 × 1536 sensor frame and on the half-resolution
// red image (1024 × 768) that the laser processor hands the analyzer in a scan.
//
// The frames: bright stripes with a Gaussian profile, slightly slanted, repeating every `spacing`
// columns (four in view, as the four lasers of the scanner give), all moving a fraction of a pixel
// to the right per frame, on a dark background with a little noise. Frames are rendered outside the timed
// span (manual time). Counters:
//   fps          frames per second (summed over threads in the threaded runs);
//   cpu_fps      the same over the threads' own processor time, which other work on a busy machine
//                does not inflate;
//   ms_per_frame time per frame of one thread;
//   err_mean_px, err_p95_px  distance in pixels between the found stripe centres and the truth:
//                the finder's centroids directly; for the analyzer, the centres that the intersection
//                data's consolidation makes of its planes (the midpoint in time of each pixel's
//                rising and falling edge), turned into the stripe centre at that time;
//   (WindowSumRefinement: the same errors from a separate sub-frame refinement of the window sums,
//   see there);
//   consolidate_ms  the consolidation of the sweep's planes, once per sweep (per frame it is a
//                small share of the detection's time);
//   err_bias_px, err_sd_px  the signed mean of those errors and their spread around it (a constant
//                bias is taken up by a calibration made with the same detector; the spread is not).
// The threaded runs give every thread its own analyzer and its own sweep.

#include "dataprocessing/textureprocessing/LaserIntersectionData.h"
#include "dataprocessing/textureprocessing/MultipleLaserAnalyzer.h"
#include "shared/imaging/PlanarRGBImage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include <time.h>

namespace
{
using CByteImage = CMultipleLaserAnalyzer::CByteImage;
using CClock = std::chrono::steady_clock;

// Pan steps per frame, and the pan position of frame 0.
constexpr std::int32_t kStepsPerFrame = 4;
constexpr std::int32_t kFirstPosition = 1000;
// A column span so large that every column counts as exposed at the frame's start position.
constexpr std::int32_t kColumnSpan = 1 << 30;
constexpr std::int32_t kWindow = 5;
// The sweep of the refinement, the window sums below which a pixel saw no stripe pass, and the level
// above which they count for an edge's time (the noise alone gives sums of at most ±4).
constexpr std::int64_t kRefinementFrames = 300;
constexpr double kStrongSum = 40.0;
constexpr double kRefinementLevel = 10.0;
constexpr std::uint32_t kLasers = 4;
constexpr int kBackground = 10;
constexpr int kNoise = 2;
constexpr double kPeak = 200.0;
constexpr double kSlant = 0.05;

double Seconds(CClock::time_point from, CClock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Processor time of the calling thread.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The scene at one image size: full size, or half of it in both directions.
struct SScene
{
    std::uint32_t width;
    std::uint32_t height;
    double sigma;
    double speed; // pixels per frame
    double spacing;
    double start;
    bool halfResolution;

    static SScene Make(bool half)
    {
        const double s = half ? 0.5 : 1.0;
        return SScene{half ? 1024u : 2048u, half ? 768u : 1536u, 2.0 * s, 0.25 * s, 512.0 * s, 7.3 * s, half};
    }

    // Offset of column x from the nearest stripe centre in row y at (fractional) frame f.
    double Offset(double x, std::uint32_t y, double f) const
    {
        const double d = x - (start + speed * f + kSlant * y);
        return d - spacing * std::round(d / spacing);
    }
};

// Renders the frames of a sweep into one reused red image.
class CSweepRenderer
{
public:
    explicit CSweepRenderer(const SScene& scene)
        : m_scene(scene), m_image(new CByteImage(1, scene.width, scene.height)),
          m_noise(std::size_t{scene.width} * scene.height + kNoiseSlack)
    {
        std::uint32_t state = 2463534242u;
        for (auto& n : m_noise)
        {
            state = state * 1664525u + 1013904223u;
            n = static_cast<std::uint8_t>(kBackground - kNoise +
                                          static_cast<int>((state >> 24) % (2 * kNoise + 1)));
        }
    }

    const CRefPtr<CByteImage>& Render(std::int64_t frame)
    {
        const SScene& s = m_scene;
        const std::size_t shift = static_cast<std::size_t>(frame * 131) % kNoiseSlack;
        std::uint8_t* plane = m_image->GetPlane(0);
        const std::size_t pitch = m_image->GetPitch();
        const int reach = static_cast<int>(std::ceil(4.0 * s.sigma));
        for (std::uint32_t y = 0; y < s.height; ++y)
        {
            std::uint8_t* row = plane + y * pitch;
            const std::uint8_t* noise = m_noise.data() + shift + std::size_t{y} * s.width;
            std::copy(noise, noise + s.width, row);
            // The first stripe centre at or right of column −reach, then every spacing columns.
            const double centre0 = -s.Offset(0.0, y, static_cast<double>(frame));
            double centre = centre0 - s.spacing * std::floor((centre0 + reach) / s.spacing);
            for (; centre < s.width + reach; centre += s.spacing)
            {
                const int first = std::max(0, static_cast<int>(std::floor(centre)) - reach);
                const int last =
                    std::min(static_cast<int>(s.width) - 1, static_cast<int>(std::ceil(centre)) + reach);
                for (int x = first; x <= last; ++x)
                {
                    const double d = (x - centre) / s.sigma;
                    const int v = row[x] + static_cast<int>(std::lround(kPeak * std::exp(-0.5 * d * d)));
                    row[x] = static_cast<std::uint8_t>(std::min(v, 255));
                }
            }
        }
        return m_image;
    }

private:
    static constexpr std::size_t kNoiseSlack = 4096;
    SScene m_scene;
    CRefPtr<CByteImage> m_image;
    std::vector<std::uint8_t> m_noise;
};

// Mean and 95th percentile of absolute errors; NaN without any.
void ReportErrors(benchmark::State& state, std::vector<double>& errors)
{
    if (errors.empty())
    {
        state.counters["err_mean_px"] = NAN;
        state.counters["err_p95_px"] = NAN;
        state.counters["err_bias_px"] = NAN;
        state.counters["err_sd_px"] = NAN;
        state.counters["centres"] = 0;
        return;
    }
    double sum = 0;
    double squares = 0;
    for (const double e : errors)
    {
        sum += e;
        squares += e * e;
    }
    const auto count = static_cast<double>(errors.size());
    const double bias = sum / count;
    state.counters["err_bias_px"] = bias;
    state.counters["err_sd_px"] = std::sqrt(std::max(0.0, squares / count - bias * bias));
    sum = 0;
    for (double& e : errors)
    {
        e = std::abs(e);
        sum += e;
    }
    const std::size_t p95 = errors.size() * 95 / 100;
    std::nth_element(errors.begin(), errors.begin() + static_cast<std::ptrdiff_t>(p95), errors.end());
    state.counters["err_mean_px"] = sum / static_cast<double>(errors.size());
    state.counters["err_p95_px"] = errors[p95];
    state.counters["centres"] = static_cast<double>(errors.size());
}

void ReportRate(benchmark::State& state, double seconds, double cpuSeconds)
{
    const double frames = static_cast<double>(state.iterations());
    // Summed over the threads: every thread's frames over its own time.
    state.counters["fps"] = benchmark::Counter(frames / seconds, benchmark::Counter::kDefaults);
    state.counters["cpu_fps"] = benchmark::Counter(frames / cpuSeconds, benchmark::Counter::kDefaults);
    state.counters["ms_per_frame"] =
        benchmark::Counter(1000.0 * seconds / frames, benchmark::Counter::kAvgThreads);
}

// The plain finder: per row, every run of samples at or above the level is one stripe; its centre
// is the centroid, above the run's floor, of the pixels within `radius` of the run's peak.
class CPlainStripeFinder
{
public:
    CPlainStripeFinder(std::uint8_t level, int radius) : m_level(level), m_radius(radius) {}

    // Appends (row, centre) of every stripe of the frame.
    template <class Sink> void Find(const CByteImage& image, Sink&& sink) const
    {
        const auto width = static_cast<int>(image.GetWidth());
        const std::size_t pitch = image.GetPitch();
        constexpr int kBlock = 32;
        for (std::uint32_t y = 0; y < image.GetHeight(); ++y)
        {
            const std::uint8_t* row = image.GetPlane(0) + y * pitch;
            int x = 0;
            while (x < width)
            {
                // Skip dark blocks with a branch-free test.
                if (x + kBlock <= width)
                {
                    int any = 0;
                    for (int k = 0; k < kBlock; ++k)
                    {
                        any |= static_cast<int>(row[x + k] >= m_level);
                    }
                    if (!any)
                    {
                        x += kBlock;
                        continue;
                    }
                }
                while (x < width && row[x] < m_level)
                {
                    ++x;
                }
                if (x == width)
                {
                    break;
                }
                int peak = x;
                while (x < width && row[x] >= m_level)
                {
                    peak = row[x] > row[peak] ? x : peak;
                    ++x;
                }
                const int from = std::max(0, peak - m_radius);
                const int to = std::min(width - 1, peak + m_radius);
                int floor = 255;
                for (int k = from; k <= to; ++k)
                {
                    floor = std::min<int>(floor, row[k]);
                }
                int weight = 0;
                int moment = 0;
                for (int k = from; k <= to; ++k)
                {
                    weight += row[k] - floor;
                    moment += (row[k] - floor) * (k - peak);
                }
                sink(y, peak + (weight == 0 ? 0.0 : static_cast<double>(moment) / weight));
            }
        }
    }

private:
    std::uint8_t m_level;
    int m_radius;
};

// Argument: 1 for the half-resolution red image, 0 for the full-size one.
void PlainStripeFinder(benchmark::State& state)
{
    const SScene scene = SScene::Make(state.range(0) != 0);
    CSweepRenderer renderer(scene);
    const CPlainStripeFinder finder(static_cast<std::uint8_t>(kBackground + kPeak / 2),
                                    static_cast<int>(std::ceil(1.5 * scene.sigma)));
    std::vector<double> errors;
    double seconds = 0;
    double cpuSeconds = 0;
    std::int64_t frame = 0;
    double checksum = 0;
    for (auto _ : state)
    {
        const CRefPtr<CByteImage>& image = renderer.Render(frame);
        const double cpuStart = ThreadSeconds();
        const auto start = CClock::now();
        finder.Find(*image, [&](std::uint32_t, double centre) { checksum += centre; });
        const auto stop = CClock::now();
        cpuSeconds += ThreadSeconds() - cpuStart;
        benchmark::DoNotOptimize(checksum);
        seconds += Seconds(start, stop);
        state.SetIterationTime(Seconds(start, stop));
        // Accuracy on a few frames, outside the timed span.
        if (frame < 8)
        {
            finder.Find(*image, [&](std::uint32_t y, double centre)
                        { errors.push_back(scene.Offset(centre, y, static_cast<double>(frame))); });
        }
        ++frame;
    }
    ReportRate(state, seconds, cpuSeconds);
    if (state.thread_index() == 0)
    {
        ReportErrors(state, errors);
    }
}

// The stripe centres as the laser pipeline makes them from the analyzer's planes: the intersection
// data's consolidation pairs every rising edge with the nearest falling edge after it within half a
// stripe period and keeps their midpoint, in whole stored position units (a sixteenth of a frame
// here). Each centre is compared with the truth at that time. Consolidation rewrites the planes,
// so it comes after everything else that reads them.
void ConsolidatedErrors(CMultipleLaserAnalyzer& analyzer, const SScene& scene, std::vector<double>& errors,
                        double& consolidateSeconds)
{
    CRefPtr<CLaserIntersectionData> data = analyzer.GetData();
    if (!data)
    {
        return;
    }
    const double periodSteps = scene.spacing / scene.speed * kStepsPerFrame;
    data->SetPandriveThreshold(static_cast<std::int32_t>(periodSteps / 2));
    const auto start = CClock::now();
    const bool consolidated = data->ConsolidatePlanes();
    consolidateSeconds = Seconds(start, CClock::now());
    if (!consolidated)
    {
        return;
    }
    const std::size_t size = std::size_t{scene.width} * scene.height;
    const double multiplier = data->GetPanMultiplier();
    for (std::uint32_t plane = 0; plane < data->GetPlaneCount(); ++plane)
    {
        const std::int32_t* centres = data->GetPlane(plane, ILaserIntersectionData::kType1);
        for (std::size_t i = 0; centres && i < size; i += 7)
        {
            if (centres[i] >= CMultipleLaserAnalyzer::kMaskedPosition)
            {
                continue;
            }
            const double frameAt = (centres[i] / multiplier - kFirstPosition) / kStepsPerFrame;
            errors.push_back(scene.Offset(static_cast<double>(i % scene.width),
                                          static_cast<std::uint32_t>(i / scene.width), frameAt));
        }
    }
}

// A 32-bit FNV-1a hash of every position and value plane (compare runs of the same frame count).
double PlanesHash(CMultipleLaserAnalyzer& analyzer)
{
    CRefPtr<CLaserIntersectionData> data = analyzer.GetData();
    std::uint32_t hash = 2166136261u;
    auto add = [&](const void* bytes, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            hash = (hash ^ static_cast<const std::uint8_t*>(bytes)[i]) * 16777619u;
        }
    };
    const std::size_t size = std::size_t{analyzer.GetWidth()} * analyzer.GetHeight();
    for (std::uint32_t plane = 0; data && plane < analyzer.GetPlaneCount(); ++plane)
    {
        for (const bool rising : {true, false})
        {
            const std::int32_t* positions = data->GetPlane(plane, rising ? ILaserIntersectionData::kType1
                                                                         : ILaserIntersectionData::kType2);
            const float* values = analyzer.GetValuePlane(plane, rising);
            if (positions && values)
            {
                add(positions, size * sizeof *positions);
                add(values, size * sizeof *values);
            }
        }
    }
    return static_cast<double>(hash);
}

// Argument: 1 for the half-resolution red image, 0 for the full-size one.
void StripeAnalyzer(benchmark::State& state)
{
    const SScene scene = SScene::Make(state.range(0) != 0);
    CSweepRenderer renderer(scene);
    CMultipleLaserAnalyzer analyzer;
    analyzer.SetMode(3);
    analyzer.SetExpectedLaserCount(kLasers);
    analyzer.SetLowPassKernel(kWindow, 1.9, false);
    double seconds = 0;
    double cpuSeconds = 0;
    std::int64_t frame = 0;
    for (auto _ : state)
    {
        const CRefPtr<CByteImage>& image = renderer.Render(frame);
        const auto position = static_cast<std::int32_t>(kFirstPosition + kStepsPerFrame * frame);
        const double cpuStart = ThreadSeconds();
        const auto start = CClock::now();
        analyzer.SetImagingFlags(scene.halfResolution, 1);
        analyzer.ProcessRedImage(image, position, position + kStepsPerFrame, 0, kColumnSpan, false, nullptr);
        const auto stop = CClock::now();
        cpuSeconds += ThreadSeconds() - cpuStart;
        seconds += Seconds(start, stop);
        state.SetIterationTime(Seconds(start, stop));
        ++frame;
    }
    ReportRate(state, seconds, cpuSeconds);
    if (state.thread_index() == 0)
    {
        state.counters["planes_hash"] = PlanesHash(analyzer);
        std::vector<double> errors;
        double consolidateSeconds = 0;
        ConsolidatedErrors(analyzer, scene, errors, consolidateSeconds);
        ReportErrors(state, errors);
        state.counters["consolidate_ms"] = 1000.0 * consolidateSeconds;
    }
}

// A sub-frame refinement, separate from the analyzer and not stored anywhere: at every 7th pixel the
// same window sums as the analyzer's (the newest frame minus the one a window back) are followed
// over one sweep, in which each pixel sees one stripe pass. Each edge is placed at the centroid in
// time of the window sums beyond a level (rising: positive sums, falling: negative ones), half a
// window earlier (the middle of the differences a sum covers), and the centre is the midpoint of
// the two; edges cut off by the sweep's ends are left out. It shows what the window sums hold below
// a frame, where the analyzer keeps a single frame's window per edge.
void RefinedWindowSumErrors(const SScene& scene, std::int64_t frames, std::vector<double>& errors)
{
    // The centroid in time of the window sums beyond a level, of one sign.
    struct SEdge
    {
        double weight = 0;
        double moment = 0;
        double strongest = 0;
        // Beyond the level at the first or the last frame: the edge is cut off by the sweep.
        bool cut = false;

        void Next(double sum, std::int64_t f, bool end)
        {
            const double above = sum - kRefinementLevel;
            cut = cut || (end && above > 0);
            weight += above > 0 ? above : 0;
            moment += above > 0 ? above * static_cast<double>(f) : 0;
            strongest = std::max(strongest, sum);
        }
        double Frame() const { return weight > 0 && !cut ? moment / weight : NAN; }
    };
    const std::size_t size = std::size_t{scene.width} * scene.height;
    constexpr std::size_t kStep = 7;
    const std::size_t pixels = (size + kStep - 1) / kStep;
    const std::size_t kept = kWindow + 1;
    std::vector<std::uint8_t> history(pixels * kept);
    std::vector<SEdge> rising(pixels);
    std::vector<SEdge> falling(pixels);
    CSweepRenderer renderer(scene);
    for (std::int64_t f = 0; f < frames; ++f)
    {
        const CRefPtr<CByteImage>& image = renderer.Render(f);
        const std::size_t pitch = image->GetPitch();
        for (std::size_t p = 0; p < pixels; ++p)
        {
            const std::size_t i = p * kStep;
            const std::uint8_t sample = image->GetPlane(0)[(i / scene.width) * pitch + i % scene.width];
            history[p * kept + static_cast<std::size_t>(f) % kept] = sample;
            if (f < kWindow)
            {
                continue;
            }
            const double sum = static_cast<double>(sample) -
                               history[p * kept + static_cast<std::size_t>(f - kWindow) % kept];
            const bool end = f == kWindow || f + 1 == frames;
            rising[p].Next(sum, f, end);
            falling[p].Next(-sum, f, end);
        }
    }
    const double period = scene.spacing / scene.speed;
    for (std::size_t p = 0; p < pixels; ++p)
    {
        const double rise = rising[p].Frame();
        const double fall = falling[p].Frame();
        const double gap = fall - rise;
        if (std::isnan(gap) || gap <= 0 || gap >= period / 2 || rising[p].strongest < kStrongSum ||
            falling[p].strongest < kStrongSum)
        {
            continue;
        }
        const std::size_t i = p * kStep;
        const double frameAt = 0.5 * (rise + fall) - 0.5 * kWindow;
        errors.push_back(scene.Offset(static_cast<double>(i % scene.width),
                                      static_cast<std::uint32_t>(i / scene.width), frameAt));
    }
}

// Argument: 1 for the half-resolution red image, 0 for the full-size one.
void WindowSumRefinement(benchmark::State& state)
{
    const SScene scene = SScene::Make(state.range(0) != 0);
    std::vector<double> errors;
    for (auto _ : state)
    {
        errors.clear();
        RefinedWindowSumErrors(scene, kRefinementFrames, errors);
    }
    ReportErrors(state, errors);
}

const int kCores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

// One thread, then one sweep on every core.
BENCHMARK(PlainStripeFinder)
    ->ArgName("half")
    ->Arg(0)
    ->Arg(1)
    ->Threads(1)
    ->Threads(kCores)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// At least a few hundred frames, so that every pixel sees a stripe pass (the full-size sweep moves
// the stripes 0.25 pixels a frame).
BENCHMARK(StripeAnalyzer)
    ->ArgName("half")
    ->Arg(0)
    ->Arg(1)
    ->Threads(1)
    ->Threads(kCores)
    ->MinTime(2.0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// A fixed sweep of 300 frames, whose planes_hash tells whether a change of the analyzer changed
// its results.
BENCHMARK(StripeAnalyzer)
    ->Name("StripeAnalyzerFixedSweep")
    ->ArgName("half")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Accuracy only: one sweep per run.
BENCHMARK(WindowSumRefinement)->ArgName("half")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
