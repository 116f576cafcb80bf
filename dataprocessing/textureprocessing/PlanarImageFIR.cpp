#include "dataprocessing/textureprocessing/PlanarImageFIR.h"

#include "dataprocessing/textureprocessing/CaughtError.h"
#include "dataprocessing/textureprocessing/LaserAnalyzerKernels.h"
#include "shared/imaging/IImageProcessingPrimitives.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace
{
constexpr const char* kFile = "PlanarImageFIR";

// A scaled position as stored in position planes: truncated, and kept clear of the codes that mean
// "no position" and "masked".
std::int32_t ToPosition(double value)
{
    if (std::isnan(value))
    {
        return 0;
    }
    return static_cast<std::int32_t>(
        std::clamp(std::trunc(value), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX - 2)));
}

bool HasPlanes(const CPlanarImageFIR::CShortImage* image, std::uint32_t planeCount)
{
    if (!image || image->GetChannelCount() < planeCount)
    {
        return false;
    }
    for (std::uint32_t p = 0; p < planeCount; ++p)
    {
        if (!image->GetPlane(p))
        {
            return false;
        }
    }
    return true;
}
} // namespace

CPlanarImageFIR::CPlanarImageFIR(std::int32_t windowSize, const std::int16_t* coefficients,
                                 std::int16_t outputShift, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t planeCount)
    : m_outputShift(outputShift)
{
    try
    {
        if (windowSize < 1 || !coefficients)
        {
            throw NewError<CPlanarImageFIRError>(nullptr, kFile, __LINE__,
                                                 "Window of %d frames without coefficients.", windowSize);
        }
        m_coefficients.assign(coefficients, coefficients + windowSize);
        m_queue.resize(windowSize);
        m_queuePlane0.assign(windowSize, nullptr);
        m_tapPlanes.assign(windowSize, nullptr);
        m_startPositions.assign(windowSize, 0);
        m_endPositions.assign(windowSize, 0);
        m_windowSize = windowSize;
        m_width = width;
        m_height = height;
        m_planeCount = planeCount;
        // An image whose buffers cannot be had reports itself and stays empty.
        for (auto& frame : m_queue)
        {
            frame = new CShortImage(planeCount, width, height);
        }
        m_workImage = new CShortImage(planeCount, width, height);
        m_sumImage = new CShortImage(planeCount, width, height);
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCaughtError<CPlanarImageFIRError>(
            kFile, __LINE__, "Error in CPlanarImageFIR::CPlanarImageFIR()",
            "Generic error in CPlanarImageFIR::CPlanarImageFIR()"));
    }
}

CPlanarImageFIR::~CPlanarImageFIR() = default;

void CPlanarImageFIR::PushImage(std::int32_t startPosition, std::int32_t endPosition,
                                std::int32_t columnOffset, std::int32_t columnSpan)
{
    // A frame without its buffers (allocation failed) would put null planes into the window.
    if (!HasPlanes(m_workImage.Get(), m_planeCount) || m_windowSize < 1)
    {
        throw NewError<CPlanarImageFIRError>(nullptr, kFile, __LINE__,
                                             "Empty Temp Image in CPlanarImageFIR::PushImage()");
    }
    m_columnOffset = columnOffset;
    m_columnSpan = columnSpan;
    std::int32_t slot = m_count;
    if (m_count < m_windowSize)
    {
        ++m_count;
    }
    else
    {
        // The oldest frame leaves the window and becomes the next work image.
        slot = m_windowSize - 1;
        std::rotate(m_queue.begin(), m_queue.begin() + 1, m_queue.end());
        std::rotate(m_queuePlane0.begin(), m_queuePlane0.begin() + 1, m_queuePlane0.end());
        std::rotate(m_startPositions.begin(), m_startPositions.begin() + 1, m_startPositions.end());
        std::rotate(m_endPositions.begin(), m_endPositions.begin() + 1, m_endPositions.end());
    }
    std::swap(m_queue[slot], m_workImage);
    m_queuePlane0[slot] = m_queue[slot]->GetPlane(0);
    m_startPositions[slot] = startPosition;
    m_endPositions[slot] = endPosition;
}

CRefPtr<CPlanarImageFIR::CShortImage> CPlanarImageFIR::PopFIRImage()
{
    try
    {
        if (m_count < m_windowSize || m_windowSize < 1)
        {
            return nullptr;
        }
        if (!HasPlanes(m_sumImage.Get(), m_planeCount) || !HasPlanes(m_workImage.Get(), m_planeCount))
        {
            throw NewError<CPlanarImageFIRError>(nullptr, kFile, __LINE__, "Empty sum or work image.");
        }
        const int width = static_cast<int>(m_width);
        const int height = static_cast<int>(m_height);
        const int step = static_cast<int>(m_sumImage->GetPitch());
        const bool unitTaps =
            std::all_of(m_coefficients.begin(), m_coefficients.end(), [](std::int16_t c) { return c == 1; });
        for (std::uint32_t p = 0; p < m_planeCount; ++p)
        {
            std::int16_t* sum = m_sumImage->GetPlane(p);
            if (unitTaps)
            {
                // The temporal low-pass of the stripe analyzer: one pass instead of one per tap.
                for (std::size_t j = 0; j < m_queue.size(); ++j)
                {
                    m_tapPlanes[j] = m_queue[j]->GetPlane(p);
                }
                LaserAnalyzerKernels::SumSaturated(m_tapPlanes.data(), m_tapPlanes.size(), sum,
                                                   std::size_t{m_width} * m_height);
                ShiftPlane(sum);
                continue;
            }
            std::fill_n(sum, std::size_t{m_width} * m_height, std::int16_t{0});
            for (std::int32_t j = 0; j < m_windowSize; ++j)
            {
                const std::int16_t* tap = m_queue[j]->GetPlane(p);
                const std::int16_t c = m_coefficients[j];
                if (c != 1)
                {
                    std::int16_t* work = m_workImage->GetPlane(p);
                    IImageProcessingPrimitives::MultiplyWithConstant(tap, step, c, work, step, width, height,
                                                                     0);
                    tap = work;
                }
                IImageProcessingPrimitives::AddTwoImagesInPlace(tap, step, sum, step, width, height, 0);
            }
            ShiftPlane(sum);
        }
        return m_sumImage;
    }
    catch (...)
    {
        throw WrapCaughtError<CPlanarImageFIRError>(kFile, __LINE__,
                                                    "Error in CPlanarImageFIR::PopFIRImage()",
                                                    "Generic error in CPlanarImageFIR::PopFIRImage()");
    }
}

void CPlanarImageFIR::ShiftPlane(std::int16_t* plane) const
{
    if (m_outputShift != 0)
    {
        const int step = static_cast<int>(m_sumImage->GetPitch());
        IImageProcessingPrimitives::MultiplyWithConstantInPlace(1, plane, step, static_cast<int>(m_width),
                                                                static_cast<int>(m_height), m_outputShift);
    }
}

std::int32_t CPlanarImageFIR::GetMeanPosition() const
{
    std::int64_t sum = 0;
    std::int64_t weight = 0;
    for (std::int32_t i = 0; i < m_count; ++i)
    {
        sum += std::int64_t{m_coefficients[i]} * (std::int64_t{m_startPositions[i]} + m_endPositions[i]);
        weight += m_coefficients[i];
    }
    if (weight == 0)
    {
        return 0;
    }
    return ToPosition(static_cast<double>(sum * m_positionScale / weight / 2));
}

std::int32_t CPlanarImageFIR::GetPixelPosition(std::uint32_t column, std::uint32_t row) const
{
    // A zero span would divide by zero: the whole frame then counts as exposed at its start.
    const double columnPlace = static_cast<double>(column) + m_columnOffset;
    if (m_windowSize == 1)
    {
        const double travel = static_cast<double>(m_endPositions[0]) - m_startPositions[0];
        const double along = m_columnSpan == 0 ? 0.0 : travel * columnPlace / m_columnSpan;
        return ToPosition((along + m_startPositions[0]) * m_positionScale);
    }
    if (column >= m_width || row >= m_height)
    {
        return 0;
    }
    const float fraction = m_columnSpan == 0 ? 0.0f : static_cast<float>(columnPlace / m_columnSpan);
    const std::size_t index = std::size_t{row} * m_width + column;
    std::int64_t weighted = 0;
    std::int64_t weight = 0;
    for (std::int32_t i = 0; i < m_count; ++i)
    {
        if (!m_queuePlane0[i])
        {
            continue;
        }
        const std::int32_t w = std::abs(std::int32_t{m_queuePlane0[i][index]});
        const float travel = static_cast<float>(std::int64_t{m_endPositions[i]} - m_startPositions[i]);
        const float place = travel * fraction + static_cast<float>(m_startPositions[i]);
        weighted = static_cast<std::int64_t>(static_cast<double>(place * static_cast<float>(w)) + weighted);
        weight += w;
    }
    if (weight == 0)
    {
        return 0;
    }
    return ToPosition(static_cast<double>(m_positionScale * weighted / weight));
}

void CPlanarImageFIR::PrefetchPixel(std::uint32_t column, std::uint32_t row) const
{
    if (m_windowSize == 1 || column >= m_width || row >= m_height)
    {
        return;
    }
    const std::size_t index = std::size_t{row} * m_width + column;
    for (std::int32_t i = 0; i < m_count; ++i)
    {
        if (m_queuePlane0[i])
        {
            __builtin_prefetch(m_queuePlane0[i] + index);
        }
    }
}
