#include "components/vxmodel/CFlareCurvatureFilter.h"

#include "components/vxmodel/CScanParms.h"
#include "shared/system/Error.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr const char* kSourceFile = "FlareCurvatureFilter";
constexpr double kRadiansPerDegree = 3.14159265358979 / 180.0;
// A step of more than this fraction of the reference distance is examined.
constexpr float kStepFraction = 0.004f;
// At most this many samples are cleared before a flare sample next to a gap, itself included.
constexpr std::int64_t kGapClearRun = 4;

bool IsValid(float value)
{
    return value > FLT_EPSILON;
}
} // namespace

CFlareCurvatureFilter::CFlareCurvatureFilter(std::uint32_t gapWindow, std::uint32_t minimumGap,
                                             const float point[3], double steepDegrees, double flatDegrees)
    : m_gapWindow(gapWindow), m_minimumGap(minimumGap), m_x(point[0]), m_y(point[1]), m_z(point[2]),
      m_steepAngle(static_cast<float>(steepDegrees * kRadiansPerDegree)),
      m_flatAngle(static_cast<float>(flatDegrees * kRadiansPerDegree))
{
}

std::unique_ptr<CFlareCurvatureFilter> CFlareCurvatureFilter::FromParms(const VXFilterParms& parms)
{
    if (parms.nLowResScaleU < 1 || parms.curvflt_diskconst1 < 0 || parms.curvflt_diskconst2 < 0)
    {
        return nullptr;
    }
    const std::int32_t k = parms.use_red_only ? 1 : 2;
    const auto window = static_cast<std::uint32_t>(parms.curvflt_diskconst1 * k / parms.nLowResScaleU);
    const auto gap = static_cast<std::uint32_t>(k * parms.curvflt_diskconst2 / parms.nLowResScaleU);
    const float point[3] = {parms.curvflt_X, parms.curvflt_Y, parms.curvflt_Z};
    return std::make_unique<CFlareCurvatureFilter>(window, gap, point, 25.0, 10.0);
}

void CFlareCurvatureFilter::Filter(float* data, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t pitchBytes, float fx1, float fx2, float fx3, float fx4)
{
    if (data == nullptr || width == 0 || height == 0)
    {
        return;
    }
    if (pitchBytes % sizeof(float) != 0 || pitchBytes / sizeof(float) < width ||
        width > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
    {
        throw NewError(nullptr, kSourceFile, __LINE__,
                       "Row pitch of %u bytes does not hold %u samples in CFlareCurvatureFilter.", pitchBytes,
                       width);
    }
    m_fx1 = fx1;
    m_fx2 = fx2;
    m_fx3 = fx3;
    m_fx4 = fx4;
    m_width = width;
    m_columnPitch = std::fabs(fx2 - fx1) / static_cast<float>(width);
    m_referenceDistance = std::fabs((fx2 - fx1) / (std::tan(fx4) - std::tan(fx3)));
    // Without a lateral extent, or with equal camera angles, no sample has a size to judge its slope by.
    if (!(m_columnPitch > 0.0f) || !std::isfinite(m_columnPitch) || !(m_referenceDistance > 0.0f) ||
        !std::isfinite(m_referenceDistance))
    {
        return;
    }

    try
    {
        m_copy.assign(static_cast<std::size_t>(width) * height, 0.0f);
        m_laserAngles.assign(width, 0.0f);
        m_cameraAngles.assign(width, 0.0f);
    }
    catch (const std::bad_alloc&)
    {
        m_copy = {};
        m_laserAngles = {};
        m_cameraAngles = {};
        throw NewError(nullptr, kSourceFile, 79,
                       "Out of memory allocating buffers in CFlareCurvatureFilter.");
    }
    ColumnAngles();
    m_data = data;
    m_pitch = pitchBytes / sizeof(float);
    for (std::uint32_t r = 0; r < height; ++r)
    {
        std::memcpy(&m_copy[static_cast<std::size_t>(r) * width], data + r * m_pitch, width * sizeof(float));
    }

    for (m_row = 1; m_row + 1 < static_cast<std::int64_t>(height); ++m_row)
    {
        std::int64_t start = 1;
        std::int64_t gapStart = 0;
        std::int64_t gapEnd = 0;
        while (NextGap(start, gapStart, gapEnd))
        {
            m_gapStart = gapStart;
            m_gapEnd = gapEnd;
            CheckRange(std::max<std::int64_t>(1, gapStart - m_gapWindow), gapStart, EMode::eGap);
            CheckRange(gapEnd, std::min<std::int64_t>(width, gapEnd + m_gapWindow), EMode::eGap);
            start = gapEnd + m_gapWindow + 1;
            if (start >= static_cast<std::int64_t>(width))
            {
                break;
            }
        }
        CheckSteps();
    }

    m_data = nullptr;
    m_copy = {};
    m_laserAngles = {};
    m_cameraAngles = {};
}

void CFlareCurvatureFilter::ColumnAngles()
{
    const float cameraStep = (m_fx4 - m_fx3) / static_cast<float>(m_width);
    for (std::uint32_t i = 0; i < m_width; ++i)
    {
        const float column = static_cast<float>(i);
        m_laserAngles[i] = std::atan2(m_x - m_fx1 - column * m_columnPitch, m_z);
        m_cameraAngles[i] = m_fx3 + column * cameraStep;
    }
}

float& CFlareCurvatureFilter::Sample(std::int64_t column)
{
    return m_data[static_cast<std::size_t>(m_row) * m_pitch + static_cast<std::size_t>(column)];
}

float CFlareCurvatureFilter::Copy(std::int64_t row, std::int64_t column) const
{
    return m_copy[static_cast<std::size_t>(row) * m_width + static_cast<std::size_t>(column)];
}

bool CFlareCurvatureFilter::NextGap(std::int64_t start, std::int64_t& gapStart, std::int64_t& gapEnd) const
{
    const std::int64_t width = m_width;
    for (std::int64_t position = start;;)
    {
        std::int64_t s = position;
        while (s < width && IsValid(Copy(m_row, s)))
        {
            ++s;
        }
        if (s >= width)
        {
            return false;
        }
        std::int64_t e = s + 1;
        while (e < width - 1 && !(IsValid(Copy(m_row, e)) && IsValid(Copy(m_row, e + 1))))
        {
            ++e;
        }
        if (e < width && !IsValid(Copy(m_row, e)))
        {
            ++e;
        }
        if (e - s >= static_cast<std::int64_t>(m_minimumGap))
        {
            gapStart = s;
            gapEnd = e;
            return true;
        }
        if (e >= width - 1)
        {
            return false;
        }
        position = e;
    }
}

bool CFlareCurvatureFilter::ColumnAverage(std::int64_t i, float& average) const
{
    float sum = 0.0f;
    int count = 0;
    for (std::int64_t row = m_row - 1; row <= m_row + 1; ++row)
    {
        const float value = Copy(row, i);
        if (IsValid(value))
        {
            sum += value;
            ++count;
        }
    }
    if (count == 0)
    {
        return false;
    }
    average = sum / static_cast<float>(count);
    return true;
}

void CFlareCurvatureFilter::CheckRange(std::int64_t first, std::int64_t end, EMode mode)
{
    if (first == end)
    {
        return;
    }
    const std::int64_t width = m_width;
    end = std::min(end, width - 2);
    first = std::max<std::int64_t>(first, 1);

    const float gap = static_cast<float>(m_minimumGap);
    const float ratio =
        std::clamp((static_cast<float>(m_gapEnd - m_gapStart) - gap + 1.0f) / (gap + 1.0f), 1.0f, 1.5f);
    const float steepLimit = m_steepAngle * ratio;

    for (std::int64_t i = first; i < end; ++i)
    {
        float a = 0, b = 0, c = 0, d = 0;
        if (!ColumnAverage(i, a))
        {
            continue;
        }
        if (!ColumnAverage(i + 1, b))
        {
            Sample(i) = 0.0f;
            continue;
        }
        if (!ColumnAverage(i + 2, c))
        {
            c = b;
        }
        if (!ColumnAverage(i - 1, d))
        {
            d = a;
        }
        const float change = ((d + a) - (c + b)) * 0.5f;
        const float height = std::cos(m_cameraAngles[static_cast<std::size_t>(i)]) * change;
        const float lateral = a / m_referenceDistance * (2.0f * m_columnPitch);
        if (mode == EMode::eGap)
        {
            if (height < 0.0f)
            {
                continue;
            }
            const float angle = std::atan2(lateral, height);
            if (angle - m_laserAngles[static_cast<std::size_t>(i)] < steepLimit)
            {
                const std::int64_t before = std::max<std::int64_t>(0, std::min(kGapClearRun, i - first) - 1);
                for (std::int64_t j = i - before; j <= i; ++j)
                {
                    Sample(j) = 0.0f;
                }
            }
        }
        else
        {
            if (height > 0.0f)
            {
                continue;
            }
            const float angle = std::atan2(lateral, -height);
            if (angle - m_cameraAngles[static_cast<std::size_t>(i)] < m_flatAngle)
            {
                Sample(i) = 0.0f;
            }
        }
    }
    if (end < width && end > 2 && Sample(end) == 0.0f && Sample(end - 2) == 0.0f)
    {
        Sample(end - 1) = 0.0f;
    }
}

void CFlareCurvatureFilter::CheckSteps()
{
    const std::int64_t width = m_width;
    const float stepLimit = m_referenceDistance * kStepFraction;
    for (std::int64_t b = 0; b + 4 <= width; ++b)
    {
        const float value = Copy(m_row, b);
        if (!IsValid(value))
        {
            continue;
        }
        std::int64_t next = b + 1;
        bool skipped = false;
        if (!IsValid(Copy(m_row, next)))
        {
            ++next;
            skipped = true;
        }
        const float nextValue = Copy(m_row, next);
        if (IsValid(nextValue) && nextValue - value > stepLimit)
        {
            CheckRange(std::max<std::int64_t>(1, next - m_gapWindow), next, EMode::eStep);
            if (skipped)
            {
                ++b;
            }
        }
    }
}
