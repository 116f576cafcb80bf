#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct VXFilterParms;

// Clears (sets to 0) the false depth samples, flare, that a laser scan leaves next to holes and
// steep depth steps, where the surface would turn so far from the camera or the laser that the
// sample cannot be real. Works on one float depth grid, row by row; a sample of at most
// FLT_EPSILON is empty. The first stage of the scan's depth filtering.
class CFlareCurvatureFilter
{
public:
    // gapWindow: columns examined before and after a gap; minimumGap: shorter runs of empty samples
    // are no gap; point: the laser's x, y, z (y unused); the steep and flat angles in degrees.
    CFlareCurvatureFilter(std::uint32_t gapWindow, std::uint32_t minimumGap, const float point[3],
                          double steepDegrees, double flatDegrees);
    virtual ~CFlareCurvatureFilter() = default;

    // The filter the depth filtering makes from its parameters: window and minimum gap from the
    // disk constants, doubled unless only the red channel is used and divided by nLowResScaleU,
    // the laser point, 25 and 10 degrees. Null (no filter) for a scale below 1 or a negative disk
    // constant.
    static std::unique_ptr<CFlareCurvatureFilter> FromParms(const VXFilterParms& parms);

    // Filters the grid whose first sample is `data` in place: rows of `width` samples, `pitchBytes`
    // apart, `height` rows; fx1 .. fx4 are the grid's lateral extent and its camera angles in
    // radians. Raises a CError for a pitch shorter than a row or not a whole number of samples, and
    // when the work buffer cannot be had; the grid is then unchanged. An empty grid, or one whose
    // extent fx1 .. fx2 is empty, is left alone.
    void Filter(float* data, std::uint32_t width, std::uint32_t height, std::uint32_t pitchBytes, float fx1,
                float fx2, float fx3, float fx4);

private:
    enum class EMode
    {
        eGap,
        eStep,
    };

    void ColumnAngles();
    // The next gap of the current row at or after `start`: its first empty column and the first
    // column after it; false when the row has none.
    bool NextGap(std::int64_t start, std::int64_t& gapStart, std::int64_t& gapEnd) const;
    // The mean of the valid unfiltered samples of column i in the rows above, at and below the
    // current one; false when all three are empty.
    bool ColumnAverage(std::int64_t i, float& average) const;
    void CheckRange(std::int64_t first, std::int64_t end, EMode mode);
    void CheckSteps();

    float& Sample(std::int64_t column);
    float Copy(std::int64_t row, std::int64_t column) const;

    std::uint32_t m_gapWindow;
    std::uint32_t m_minimumGap;
    std::uint32_t m_width = 0;
    float m_x, m_y, m_z;
    float* m_data = nullptr;
    float m_steepAngle;
    float m_flatAngle;
    float m_fx1 = 0, m_fx2 = 0, m_fx3 = 0, m_fx4 = 0;
    float m_columnPitch = 0;
    float m_referenceDistance = 0;
    std::int64_t m_gapStart = 0;
    std::int64_t m_gapEnd = 0;

    // Per call of Filter.
    std::size_t m_pitch = 0;
    std::int64_t m_row = 0;
    std::vector<float> m_copy;
    std::vector<float> m_laserAngles;
    std::vector<float> m_cameraAngles;
};
