#pragma once

#include "shared/system/Error.h"

#include <cstdint>
#include <vector>

ORVELLE_DECLARE_ERROR(CHybridFilterError, CError);

// Smooths a float depth grid and fills its small holes: a window slides over the grid, a plane is
// fitted through the window's valid samples (through the best half of the window where the surface
// is curved), outliers are dropped, and the centre becomes a blend of its measured value and the
// plane's (or the samples' mean). Where too few samples support a fit the centre is cleared. A
// sample of at most FLT_EPSILON is empty; 0 marks an empty sample in the output.
class CHybridFilter
{
public:
    CHybridFilter() = default;
    virtual ~CHybridFilter() = default;

    // Window, passes, blend weight and limits for a smoothing level (0 .. 5, any other is the
    // strongest) at a nominal depth nearer to 7 or to 18 inches.
    void SetParameters(double nominalDepth, std::uint32_t level);

    // Filters the grid in place: rows of `width` samples `pitchBytes` apart. A window width or height
    // of 0 takes the one SetParameters chose. A grid not wider or taller than the window, a window
    // of width or height 1, or a null grid is left alone. Raises a CError for a pitch that does not
    // hold a row and a CHybridFilterError when a plane fit fails; passes already done stay.
    void Filter(float* data, std::uint32_t width, std::uint32_t height, std::uint32_t pitchBytes,
                std::uint32_t windowWidth, std::uint32_t windowHeight);

    // How many threads share the windows of a pass; 0 (the default) takes one per usable core.
    void SetThreadCount(std::uint32_t threads) { m_threads = threads; }

    std::uint32_t WindowWidth() const { return m_windowWidth; }
    std::uint32_t WindowHeight() const { return m_windowHeight; }
    std::uint32_t Passes() const { return m_passes; }
    float FitLimit() const { return m_fitLimit; }
    float CurvatureLimit() const { return m_curvatureLimit; }
    float BlendWeight() const { return m_blendWeight; }

private:
    struct Window;

    // Eight lists of window cells, each headed by the centre, by direction from the centre.
    void BuildSubsets(std::uint32_t n, std::uint32_t d);
    // The samples of the best-scoring subset of a curved window into the window's sample list;
    // none when no subset scores below the limit.
    void SelectSubset(Window& window) const;
    // Least-squares plane (pr, pc, p0) through the samples and their residuals; false when singular.
    static bool RemovePlanarTrend(const float* samples, const float* coordinates, int count, float plane[3],
                                  float* residuals);
    float WindowOutput(Window& window, const float* grid, const float* curvature, std::uint32_t x0,
                       std::uint32_t y0) const;
    void CurvatureMap(const float* grid, std::vector<float>& map, std::vector<float>& work) const;

    float m_fitLimit = 0.003f;
    float m_curvatureLimit = 0.2f;
    std::uint32_t m_level = 2;
    std::uint32_t m_passes = 1;
    std::uint32_t m_windowWidth = 7;
    std::uint32_t m_windowHeight = 7;
    std::vector<std::vector<std::uint32_t>> m_subsets;
    float m_blendWeight = 0.0f;
    std::uint32_t m_threads = 0;

    // Per call of Filter.
    std::uint32_t m_width = 0, m_height = 0, m_n = 0, m_d = 0;
    int m_minimumAll = 0, m_minimumFlat = 0, m_minimumCurved = 0;
    float m_spreadLimit = 0, m_flatSpreadLimit = 0, m_knee = 0;
};
