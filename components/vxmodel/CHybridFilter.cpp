#include "components/vxmodel/CHybridFilter.h"
#include "shared/system/ParallelBands.h"

#include "shared/imaging/IMatrixProcessingPrimitives.h"
#include "shared/imaging/ISignalProcessingPrimitives.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr const char* kSourceFile = "HybridFilter";
constexpr int kSubsetCount = 8;
// The fewest output rows a thread of its own is worth.
constexpr std::uint32_t kRowsPerBand = 32;
// The sectors of 45 degrees, counted anticlockwise from the first column's direction, that each
// subset takes, in the order the subsets are scored.
constexpr std::array<std::array<bool, 8>, kSubsetCount> kSubsetSectors = {{
    {true, true, true, true, false, false, false, false},
    {false, false, false, false, true, true, true, true},
    {false, false, true, true, true, true, false, false},
    {true, true, false, false, false, false, true, true},
    {true, true, true, false, true, false, false, true},
    {false, false, false, true, true, true, true, false},
    {false, true, true, true, true, false, false, false},
    {true, false, false, false, false, true, true, true},
}};

struct SLevel
{
    std::uint32_t window, passes;
    float fitFactor, curvatureFactor, blendWeight;
};
constexpr std::array<SLevel, 7> kLevels = {{
    {5, 2, 0.8f, 0.8f, 0.6f},
    {5, 3, 0.8f, 0.9f, 0.7f},
    {5, 3, 0.9f, 1.0f, 0.8f},
    {5, 4, 0.9f, 1.0f, 1.0f},
    {7, 3, 1.0f, 1.0f, 0.8f},
    {7, 4, 1.25f, 1.0f, 1.0f},
    {7, 4, 1.5f, 1.1f, 0.75f},
}};

bool IsValid(float value)
{
    return value > FLT_EPSILON;
}

float StdDev(const float* values, int count)
{
    float sd = 0.0f;
    ISignalProcessingPrimitives::StdDev(values, count, &sd);
    return sd;
}
} // namespace

// The samples of one window position, their fit coordinates (r, c, 1) and residuals.
struct CHybridFilter::Window
{
    std::vector<float> samples, coordinates, residuals;
    // All n x d samples of a curved window, valid or not, in cell order.
    std::vector<float> cells;
    int count = 0;
    void Add(float value, std::uint32_t r, std::uint32_t c)
    {
        samples[count] = value;
        coordinates[3 * count] = static_cast<float>(r);
        coordinates[3 * count + 1] = static_cast<float>(c);
        coordinates[3 * count + 2] = 1.0f;
        ++count;
    }
};

void CHybridFilter::SetParameters(double nominalDepth, std::uint32_t level)
{
    const SLevel& row = kLevels[std::min<std::size_t>(level, kLevels.size() - 1)];
    m_level = level;
    m_windowWidth = row.window;
    m_windowHeight = row.window;
    m_passes = row.passes;
    m_blendWeight = row.blendWeight;
    const bool near = std::fabs(nominalDepth - 18.0) > std::fabs(nominalDepth - 7.0);
    m_fitLimit = row.fitFactor * (near ? 0.0025f : 0.006f);
    m_curvatureLimit = row.curvatureFactor * (near ? 0.15f : 0.3f);
}

void CHybridFilter::BuildSubsets(std::uint32_t n, std::uint32_t d)
{
    const int hw = static_cast<int>(n / 2);
    const int hd = static_cast<int>(d / 2);
    const std::uint32_t centre = static_cast<std::uint32_t>(hd) * n + static_cast<std::uint32_t>(hw);
    const double pi = 4.0 * std::atan(1.0);
    m_subsets.assign(kSubsetCount, {centre});
    for (std::uint32_t k = 0; k < n * d; ++k)
    {
        if (k == centre)
        {
            continue;
        }
        const int x = static_cast<int>(k % n) - hw;
        const int y = hd - static_cast<int>(k / n);
        float angle = std::atan2(static_cast<float>(y), static_cast<float>(x)) + FLT_EPSILON;
        if (angle < 0.0f)
        {
            angle += static_cast<float>(2.0 * pi);
        }
        const double degrees = angle * 180.0 / pi;
        const int sector = degrees >= 360.0 ? 0 : std::clamp(static_cast<int>(degrees / 45.0), 0, 7);
        for (int s = 0; s < kSubsetCount; ++s)
        {
            if (kSubsetSectors[s][sector])
            {
                m_subsets[s].push_back(k);
            }
        }
    }
}

bool CHybridFilter::RemovePlanarTrend(const float* samples, const float* coordinates, int count,
                                      float plane[3], float* residuals)
{
    try
    {
        if (!IMatrixProcessingPrimitives::SolveLeastSquares(coordinates, samples, plane, nullptr, count))
        {
            return false;
        }
        for (int k = 0; k < count; ++k)
        {
            const float* at = coordinates + 3 * k;
            residuals[k] = samples[k] - (plane[0] * at[0] + plane[1] * at[1] + plane[2] * at[2]);
        }
        return true;
    }
    catch (CError* error)
    {
        throw NewError<CHybridFilterError>(error, kSourceFile, __LINE__, "Error removing planar trend");
    }
    catch (...)
    {
        CHybridFilterError* error =
            NewError<CHybridFilterError>(nullptr, kSourceFile, __LINE__, "Error removing planar trend");
        error->AppendString(" An unknown (...) error occurred.");
        throw error;
    }
}

void CHybridFilter::CurvatureMap(const float* grid, std::vector<float>& map, std::vector<float>& work) const
{
    const int w = static_cast<int>(m_width);
    const int h = static_cast<int>(m_height);
    const auto at = [w, h](const std::vector<float>& image, int x, int y)
    { return image[static_cast<std::size_t>(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)]; };
    static constexpr float kSmooth[5] = {1, 4, 6, 4, 1};
    static constexpr float kSecond[5] = {1, 0, -2, 0, 1};
    const std::vector<float> source(grid, grid + static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            float across = 0.0f, down = 0.0f;
            for (int j = 0; j < 5; ++j)
            {
                for (int i = 0; i < 5; ++i)
                {
                    const float value = at(source, x + i - 2, y + j - 2);
                    across += kSmooth[j] * kSecond[i] * value;
                    down += kSecond[j] * kSmooth[i] * value;
                }
            }
            map[static_cast<std::size_t>(y) * w + x] = std::fabs(across) + std::fabs(down);
        }
    }
    const auto neighbourhood = [&](bool interiorOnly, auto combine)
    {
        work = map;
        const int edge = interiorOnly ? 1 : 0;
        for (int y = edge; y < h - edge; ++y)
        {
            for (int x = edge; x < w - edge; ++x)
            {
                map[static_cast<std::size_t>(y) * w + x] = combine(x, y);
            }
        }
    };
    const auto mean = [&](int x, int y)
    {
        float sum = 0.0f;
        for (int j = -1; j <= 1; ++j)
        {
            for (int i = -1; i <= 1; ++i)
            {
                sum += at(work, x + i, y + j);
            }
        }
        return sum / 9.0f;
    };
    const auto extreme = [&](bool maximum)
    {
        return [&, maximum](int x, int y)
        {
            float result = at(work, x, y);
            for (int j = -1; j <= 1; ++j)
            {
                for (int i = -1; i <= 1; ++i)
                {
                    const float value = at(work, x + i, y + j);
                    result = maximum ? std::max(result, value) : std::min(result, value);
                }
            }
            return result;
        };
    };
    neighbourhood(false, mean);
    neighbourhood(false, mean);
    neighbourhood(true, extreme(true));
    neighbourhood(true, extreme(false));
    for (float& value : map)
    {
        if (value < m_curvatureLimit)
        {
            value = 0.0f;
        }
    }
}

void CHybridFilter::SelectSubset(Window& window) const
{
    const std::vector<float>& cells = window.cells;
    const float half = static_cast<float>(m_n * m_d / 2);
    const float scoreLimit = m_fitLimit * 20.0f;
    const float penaltyFactor = 0.0003f + 0.0001f * (static_cast<float>(std::min(m_n, m_d)) - 4.0f);
    const auto gather = [&](const std::vector<std::uint32_t>& subset)
    {
        window.count = 0;
        for (const std::uint32_t k : subset)
        {
            if (IsValid(cells[k]))
            {
                window.Add(cells[k], k / m_n, k % m_n);
            }
        }
    };
    float best = 1e10f;
    int chosen = 0;
    for (int s = 0; s < kSubsetCount; ++s)
    {
        gather(m_subsets[s]);
        float score = 1e10f;
        float plane[3];
        if (window.count > m_minimumCurved &&
            RemovePlanarTrend(window.samples.data(), window.coordinates.data(), window.count, plane,
                              window.residuals.data()))
        {
            const float sd = StdDev(window.residuals.data(), window.count);
            const float penalty =
                std::max(0.0f, (1.0f - static_cast<float>(window.count) / half) * penaltyFactor);
            score = std::fabs(window.residuals[0]) / 10.0f + sd + penalty;
        }
        if (score < best)
        {
            best = score;
            chosen = s;
        }
    }
    if (!(best < scoreLimit))
    {
        window.count = 0;
        return;
    }
    gather(m_subsets[chosen]);
}

float CHybridFilter::WindowOutput(Window& window, const float* grid, const float* curvature, std::uint32_t x0,
                                  std::uint32_t y0) const
{
    const std::uint32_t hw = m_n / 2;
    const std::uint32_t hd = m_d / 2;
    const std::size_t centreIndex = static_cast<std::size_t>(y0 + hd) * m_width + x0 + hw;
    const float centreSample = grid[centreIndex];
    const float kc = IsValid(centreSample) ? centreSample : 0.0f;
    const bool curved = curvature[centreIndex] > FLT_EPSILON;

    window.count = 0;
    bool centreCounted = false;
    if (curved)
    {
        if (kc == 0.0f)
        {
            return 0.0f;
        }
        for (std::uint32_t r = 0; r < m_d; ++r)
        {
            std::memcpy(&window.cells[r * m_n], grid + static_cast<std::size_t>(y0 + r) * m_width + x0,
                        m_n * sizeof(float));
        }
        SelectSubset(window);
    }
    else
    {
        for (std::uint32_t r = 0; r < m_d; ++r)
        {
            for (std::uint32_t c = 0; c < m_n; ++c)
            {
                const float value = grid[static_cast<std::size_t>(y0 + r) * m_width + x0 + c];
                if (IsValid(value))
                {
                    window.Add(value, r, c);
                    centreCounted |= r == hd && c == hw;
                }
            }
        }
    }
    if (window.count < m_minimumAll || window.count < (curved ? m_minimumCurved : m_minimumFlat))
    {
        return 0.0f;
    }
    if (!curved && centreCounted)
    {
        window.Add(kc, hd, hw);
    }

    float plane[3] = {0.0f, 0.0f, 0.0f};
    bool fitted = window.count >= 6 && RemovePlanarTrend(window.samples.data(), window.coordinates.data(),
                                                         window.count, plane, window.residuals.data());
    float sd = StdDev(fitted ? window.residuals.data() : window.samples.data(), window.count);
    if (fitted && sd > (curved ? m_spreadLimit : m_flatSpreadLimit))
    {
        const float limit = (curved ? 2.0f : 1.6f) * sd;
        const int before = window.count;
        for (int k = 0; k < window.count;)
        {
            if (std::fabs(window.residuals[k]) > limit)
            {
                const int last = --window.count;
                window.samples[k] = window.samples[last];
                window.residuals[k] = window.residuals[last];
                std::copy_n(&window.coordinates[3 * last], 3, &window.coordinates[3 * k]);
            }
            else
            {
                ++k;
            }
        }
        if (window.count < before && window.count > 4)
        {
            fitted = RemovePlanarTrend(window.samples.data(), window.coordinates.data(), window.count, plane,
                                       window.residuals.data());
            sd = StdDev(fitted ? window.residuals.data() : window.samples.data(), window.count);
        }
    }

    float value = 0.0f;
    if (window.count > 0)
    {
        if (fitted && (curved || sd <= m_flatSpreadLimit))
        {
            value = plane[2] + plane[1] * static_cast<float>(hw) + plane[0] * static_cast<float>(hd);
        }
        else
        {
            ISignalProcessingPrimitives::Mean(window.samples.data(), window.count, &value);
        }
    }
    const float weight =
        sd >= m_knee ? m_blendWeight : m_blendWeight + (m_knee - sd) * (1.0f - m_blendWeight) / m_knee;
    return kc != 0.0f ? (1.0f - weight) * kc + weight * value : value;
}

void CHybridFilter::Filter(float* data, std::uint32_t width, std::uint32_t height, std::uint32_t pitchBytes,
                           std::uint32_t windowWidth, std::uint32_t windowHeight)
{
    const std::uint32_t n = windowWidth == 0 ? m_windowWidth : windowWidth;
    const std::uint32_t d = windowHeight == 0 ? m_windowHeight : windowHeight;
    if (data == nullptr || n >= width || d >= height || n == 1 || d == 1)
    {
        return;
    }
    if (pitchBytes % sizeof(float) != 0 || pitchBytes / sizeof(float) < width ||
        width > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) / height)
    {
        throw NewError(nullptr, kSourceFile, __LINE__,
                       "Row pitch of %u bytes does not hold %u samples in CHybridFilter.", pitchBytes, width);
    }
    m_width = width;
    m_height = height;
    m_n = n;
    m_d = d;
    BuildSubsets(n, d);

    const int cells = static_cast<int>(n * d);
    const bool small = std::min(n, d) < 4;
    m_spreadLimit = small ? m_fitLimit * 1.5f : m_fitLimit;
    m_flatSpreadLimit = m_spreadLimit / 1.5f;
    m_knee = m_flatSpreadLimit / 1.5f;
    m_minimumAll = small ? 3 : 5;
    m_minimumFlat = cells > 9 ? cells / 2 : 5;
    m_minimumCurved = cells > 31 ? cells / 8 : 4;

    const std::size_t pitch = pitchBytes / sizeof(float);
    const std::uint32_t outWidth = width - n + 1;
    const std::uint32_t outHeight = height - d + 1;
    std::vector<float> grid(static_cast<std::size_t>(width) * height);
    std::vector<float> curvature(grid.size());
    std::vector<float> work(grid.size());
    std::vector<float> output(static_cast<std::size_t>(outWidth) * outHeight);
    // The windows of a pass read the pass's input only, so bands of output rows run on threads of
    // their own, each with a window scratch of its own.
    const auto filterRows = [&](std::uint32_t, std::uint32_t first, std::uint32_t last)
    {
        Window window;
        window.samples.resize(static_cast<std::size_t>(cells) + 1);
        window.residuals.resize(window.samples.size());
        window.cells.resize(static_cast<std::size_t>(cells));
        window.coordinates.resize(3 * window.samples.size());
        for (std::uint32_t y0 = first; y0 < last; ++y0)
        {
            for (std::uint32_t x0 = 0; x0 < outWidth; ++x0)
            {
                output[static_cast<std::size_t>(y0) * outWidth + x0] =
                    WindowOutput(window, grid.data(), curvature.data(), x0, y0);
            }
        }
    };
    for (std::uint32_t pass = 0; pass < m_passes; ++pass)
    {
        for (std::uint32_t r = 0; r < height; ++r)
        {
            std::memcpy(&grid[static_cast<std::size_t>(r) * width], data + r * pitch, width * sizeof(float));
        }
        CurvatureMap(grid.data(), curvature, work);
        ParallelBands(outHeight, kRowsPerBand, m_threads, filterRows);
        for (std::uint32_t y0 = 0; y0 < outHeight; ++y0)
        {
            std::memcpy(data + (y0 + d / 2) * pitch + n / 2, &output[static_cast<std::size_t>(y0) * outWidth],
                        outWidth * sizeof(float));
        }
    }
}
