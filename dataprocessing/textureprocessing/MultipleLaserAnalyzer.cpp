#include "dataprocessing/textureprocessing/MultipleLaserAnalyzer.h"

#include "dataprocessing/textureprocessing/CaughtError.h"
#include "dataprocessing/textureprocessing/LaserAnalyzerKernels.h"
#include "dataprocessing/textureprocessing/PlanarImageFIR.h"
#include "shared/imaging/IImageProcessingPrimitives.h"
#include "shared/imaging/ISignalProcessingPrimitives.h"
#include "shared/platform/LargePages.h"
#include "shared/platform/PlatformFactory.h"
#include "shared/system/IDebugOutput.h"
#include "shared/system/LocalLock.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/ValidatePointer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace
{
constexpr const char* kFile = "MultipleLaserAnalyzer";

// Starting values of the value planes: every new detection beats them.
constexpr float kRisingStart = -1.7014117e38f;
constexpr float kFallingStart = 1.7014117e38f;
// Value of a pixel masked by a saturated streak.
constexpr float kMaskedValue = 1.0e10f;
// Red samples at or above this level belong to a saturated streak.
constexpr std::uint8_t kSaturationLevel = 220;
// Kernel limits of SetLowPassKernel.
constexpr std::int32_t kMaxKernelSize = 51;
constexpr double kMinSigma = 0.00001;
// The smoothing factor of the average threshold, as stored in single precision.
constexpr double kThresholdKeep = static_cast<double>(0.95f);
constexpr double kThresholdTake = 1.0 - kThresholdKeep;
// The data frames at the sweep's ends left out by trimming.
constexpr std::int32_t kTrimLeadingFrames = 10;
constexpr std::int32_t kTrimTrailingFrames = 6;

bool TrimsToPanWindow(std::uint32_t mode)
{
    return mode == 9 || mode == 25 || mode == 27;
}

// Marks one pixel of a planar drawing target; pixels outside it are left alone.
void DrawPixel(CMultipleLaserAnalyzer::CByteImage& target, std::uint32_t x, std::uint32_t y,
               const std::uint8_t (&colour)[3])
{
    if (target.IsInterlaced() || x >= target.GetWidth() || y >= target.GetHeight())
    {
        return;
    }
    const std::uint32_t planes = std::min<std::uint32_t>(3, target.GetChannelCount());
    const std::size_t index = std::size_t{y} * target.GetPitch() + x;
    for (std::uint32_t p = 0; p < planes; ++p)
    {
        if (std::uint8_t* plane = target.GetPlane(p))
        {
            plane[index] = colour[p];
        }
    }
}
} // namespace

CMultipleLaserAnalyzer::CMultipleLaserAnalyzer()
{
    try
    {
        m_lock = CPlatformFactory::GetSingleton()->CreateMutex();
        VALIDATE_POINTER_VX_v2(m_lock.get(), 1);
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CMultipleLaserAnalyzerError>(
            kFile, __LINE__, "Error in CMultipleLaserAnalyzer::CMultipleLaserAnalyzer()"));
    }
}

CMultipleLaserAnalyzer::~CMultipleLaserAnalyzer()
{
    try
    {
        ResetState();
    }
    catch (...)
    {
        DiscardCurrentError();
    }
}

void CMultipleLaserAnalyzer::Reset()
{
    // Nothing else takes the lock, so the wait is as long as another thread's Reset at most.
    CLocalLock guard;
    if (m_lock)
    {
        guard.Lock(m_lock.get(), true, -1);
    }
    ResetState();
}

void CMultipleLaserAnalyzer::ResetState()
{
    m_rising = SPlaneSet();
    m_falling = SPlaneSet();
    m_mode = 1;
    m_backgroundImage = nullptr;
    m_previousSinglePixelFrame = nullptr;
    m_data = nullptr;
    m_mean = 0.0;
    m_standardDeviation = 0.0;
    m_scale = 1;
    m_width = 0;
    m_height = 0;
    m_temporalWindowSize = 1;
    m_sigma = 1.9;
    m_thresholdFactor = 6.0;
    m_verticalSmoothing = false;
    m_planeCapacity = 10;
    m_planeCount = 0;
    m_stripeWidth = 40;
    m_panThreshold = 182;
    m_expectedLaserCount = 0;
    m_trimmed = false;
    m_interpolated = true;
    m_halfResolution = true;
    m_saturationMasking = true;
    m_saturationRunLength = 26;
    m_singlePixelWork = nullptr;
    m_keptFrames = std::vector<std::uint8_t>();
    m_keptCount = 0;
    m_newestKept = 0;
    m_plainDifferences = 0;
    m_filterOutput = nullptr;
    m_coefficientImage = nullptr;
    m_gainImage = nullptr;
    m_textureCopy = nullptr;
    m_temporalFilter.reset();
    m_panList.clear();
    m_firstDataFrame = INT_MAX;
    m_lastDataFrame = 0;
    m_averageThreshold = 0.0f;
}

void CMultipleLaserAnalyzer::SetStripeWidth(std::uint32_t width)
{
    m_stripeWidth = width;
    if (m_saturationRunLength > width)
    {
        m_saturationRunLength = width;
    }
    if (m_saturationRunLength < width / 4)
    {
        m_saturationRunLength = width / 4;
    }
}

void CMultipleLaserAnalyzer::SetSaturationMasking(bool on, std::uint32_t runLength)
{
    m_saturationMasking = on;
    m_saturationRunLength = runLength;
}

void CMultipleLaserAnalyzer::SetImagingFlags(bool halfResolution, std::uint8_t imagingMode)
{
    m_interpolated = false;
    m_halfResolution = halfResolution;
    m_imagingMode = imagingMode;
}

void CMultipleLaserAnalyzer::SetLowPassKernel(std::int32_t size, double sigma, bool skipChecks)
{
    if (!skipChecks)
    {
        if (size != 0 && size % 2 == 0)
        {
            throw NewError<CMultipleLaserAnalyzerError>(nullptr, kFile, __LINE__,
                                                        "Wrong (even) kernel size. Expected odd number.");
        }
        if (size >= kMaxKernelSize)
        {
            throw NewError<CMultipleLaserAnalyzerError>(nullptr, kFile, __LINE__,
                                                        "Kernel is way too large. Cannot process.");
        }
        if (size != 0 && sigma < kMinSigma)
        {
            throw NewError<CMultipleLaserAnalyzerError>(nullptr, kFile, __LINE__,
                                                        "Sigma too small for low-pass kernel.");
        }
        m_sigma = sigma;
    }
    m_temporalWindowSize = static_cast<std::uint32_t>(size);
}

void CMultipleLaserAnalyzer::ProcessImage(std::uint32_t width, std::uint32_t height)
{
    if (m_width != 0)
    {
        if (width != m_width || height != m_height)
        {
            throw NewError<CMultipleLaserAnalyzerError>(
                nullptr, kFile, __LINE__,
                "Inconsistent image size in CMultipleLaserAnalyzer::ProcessImage()");
        }
        return;
    }
    if (width == 0 || height == 0)
    {
        throw NewError<CMultipleLaserAnalyzerError>(
            nullptr, kFile, __LINE__, "Zero image size in CMultipleLaserAnalyzer::ProcessImage()");
    }
    m_width = width;
    m_height = height;
}

void CMultipleLaserAnalyzer::CheckPlaneModes(bool falling, const char* operation) const
{
    // Every detection needs a plane of its kind: a mode without one is refused before any frame.
    if (!HasRisingPlanes() || (falling && !HasFallingPlanes()))
    {
        throw NewError<CMultipleLaserAnalyzerError>(
            nullptr, kFile, __LINE__, "Mode %u has no planes for the edges of %s.", m_mode, operation);
    }
}

void CMultipleLaserAnalyzer::ProcessRedImage(const CRefPtr<CByteImage>& red, std::int32_t startPosition,
                                             std::int32_t endPosition, std::int32_t columnOffset,
                                             std::int32_t columnSpan, bool draw,
                                             const CRefPtr<CByteImage>& target)
{
    try
    {
        if (m_data)
        {
            m_data->AddFramePositions(startPosition, endPosition);
        }
        const std::int64_t travel = std::int64_t{endPosition} - startPosition;
        const bool backwards = m_scanDirection ? travel < 1 : travel > -1;
        if (backwards && m_temporalWindowSize > 1)
        {
            return;
        }
        if (!red)
        {
            throw NewError<CMultipleLaserAnalyzerError>(
                nullptr, kFile, __LINE__,
                "Current Image not set in CMultipleLaserAnalyzer::ProcessRedImage()");
        }
        if (m_scale != 1)
        {
            throw NewError<CMultipleLaserAnalyzerError>(nullptr, kFile, __LINE__,
                                                        "Scale must be 1 for RED color channel processing");
        }
        if (m_interpolated)
        {
            throw NewError<CMultipleLaserAnalyzerError>(
                nullptr, kFile, __LINE__, "Interpolated flag set to true, but data is not interpolated!");
        }
        CheckPlaneModes(true, "RED color channel processing");
        ProcessRedFrame(*red, startPosition, endPosition, columnOffset, columnSpan, draw, target.Get());
    }
    catch (...)
    {
        throw WrapCaughtError<CMultipleLaserAnalyzerError>(kFile, __LINE__, "Error in processing new image.",
                                                           "Generic error in processing new image.");
    }
}

void CMultipleLaserAnalyzer::ProcessRedFrame(const CByteImage& red, std::int32_t start, std::int32_t end,
                                             std::int32_t columnOffset, std::int32_t columnSpan, bool draw,
                                             CByteImage* target)
{
    if (red.IsInterlaced() || !red.GetPlane(0))
    {
        throw NewError<CMultipleLaserAnalyzerError>(
            nullptr, kFile, __LINE__, "Current Image not set in CMultipleLaserAnalyzer::ProcessRedImage()");
    }
    ProcessImage(red.GetWidth(), red.GetHeight());
    if (m_planeCount == 0)
    {
        CreateNewImagePlanes();
    }
    RefreshPositionPlanes();
    const std::uint32_t rowLength = RowLength();
    PrepareRows();
    m_smoothingRow.resize(rowLength);

    if (m_keptFrames.empty())
    {
        AllocRedWorkImages(red);
        m_averageThreshold = 0.0f;
        return;
    }
    CRefPtr<CShortImage> work = m_temporalFilter->GetWorkImage();
    std::int16_t* difference = PlaneOfSize(work.Get(), rowLength, m_height);
    if (!difference)
    {
        throw NewError<CMultipleLaserAnalyzerError>(nullptr, kFile, __LINE__, "Frame images missing.");
    }
    // A frame that fails half way leaves the kept frames where they were but may have pushed its
    // difference: the run of plain differences starts again.
    const std::uint32_t plain = m_plainDifferences;
    m_plainDifferences = 0;
    const auto window = static_cast<std::uint32_t>(m_temporalFilter->GetWindowSize());
    const bool gain = static_cast<bool>(m_coefficientImage);
    if (!gain && plain + 1 >= window)
    {
        ProcessTelescoped(red, difference, start, end, columnOffset, columnSpan, draw, target);
    }
    else
    {
        ProcessSummed(red, difference, start, end, columnOffset, columnSpan, draw, target);
    }
    // The frame just processed becomes the previous one.
    m_newestKept = (m_newestKept + 1) % m_keptCount;
    m_plainDifferences = gain ? 0 : std::min(plain + 1, window);
}

void CMultipleLaserAnalyzer::ProcessTelescoped(const CByteImage& red, std::int16_t* difference,
                                               std::int32_t start, std::int32_t end,
                                               std::int32_t columnOffset, std::int32_t columnSpan, bool draw,
                                               CByteImage* target)
{
    const std::uint32_t rowLength = RowLength();
    const std::uint8_t* samples = red.GetPlane(0);
    const std::size_t pitch = red.GetPitch();
    const std::uint8_t* previous = KeptFrame(1);
    const std::uint8_t* windowBack = KeptFrame(static_cast<std::uint32_t>(m_temporalFilter->GetWindowSize()));
    std::uint8_t* kept = KeptFrame(0);
    m_windowRows.resize(3 * std::size_t{rowLength});

    // The difference image is filled after the push, a row at a time; the push only moves it into
    // the window, and a row is filled before anything reads it.
    m_temporalFilter->PushImage(start, end, columnOffset, columnSpan);
    std::uint32_t filled = 0;
    try
    {
        const double ambient = LargeAmbientChange(
            [&](std::uint32_t y)
            {
                std::int16_t* sums = m_windowRows.data();
                LaserAnalyzerKernels::WidenedDifference(
                    samples + y * pitch, windowBack + std::size_t{y} * rowLength, sums, rowLength);
                return sums;
            },
            rowLength, m_height);
        const std::int32_t panPosition = m_temporalFilter->GetMeanPosition();
        const std::int16_t level = NextEdgeLevel(ambient, panPosition);

        m_pendingRow = kNoPendingRow;
        for (std::uint32_t y = 0; y < m_height; ++y)
        {
            const std::uint8_t* row = samples + y * pitch;
            const std::size_t at = std::size_t{y} * rowLength;
            if (y + 2 < m_height)
            {
                // Two rows ahead: the frames' rows start on new pages, where the processor's own
                // fetching starts late.
                const std::size_t ahead = at + 2 * std::size_t{rowLength};
                for (std::size_t x = 0; x < rowLength; x += 64)
                {
                    __builtin_prefetch(row + 2 * pitch + x);
                    __builtin_prefetch(previous + ahead + x);
                    __builtin_prefetch(windowBack + ahead + x);
                }
            }
            const std::uint8_t largest = LaserAnalyzerKernels::KeepAndDifference(
                row, previous + at, kept + at, difference + at, rowLength);
            filled = y + 1;
            if (m_saturationMasking && largest >= kSaturationLevel)
            {
                MaskSaturatedRow(row, y);
            }
            std::int16_t* sums = m_windowRows.data() + (y % 3) * std::size_t{rowLength};
            LaserAnalyzerKernels::WidenedDifference(row, windowBack + at, sums, rowLength);
            if (!m_verticalSmoothing)
            {
                DetectRow(y, sums, level, panPosition, draw, target);
            }
            else if (y >= 2)
            {
                const std::int16_t* above = m_windowRows.data() + ((y - 2) % 3) * std::size_t{rowLength};
                const std::int16_t* middle = m_windowRows.data() + ((y - 1) % 3) * std::size_t{rowLength};
                LaserAnalyzerKernels::SmoothRows(above, middle, sums, m_smoothingRow.data(), rowLength);
                DetectRow(y - 1, m_smoothingRow.data(), level, panPosition, draw, target);
            }
        }
        RecordPendingRow(panPosition, draw, target);
    }
    catch (...)
    {
        // The difference stays in the window and the masks in the plane: both are completed as the
        // whole-frame passes had them before anything could fail.
        for (std::uint32_t y = filled; y < m_height; ++y)
        {
            LaserAnalyzerKernels::WidenedDifference(samples + y * pitch,
                                                    previous + std::size_t{y} * rowLength,
                                                    difference + std::size_t{y} * rowLength, rowLength);
            if (m_saturationMasking)
            {
                MaskSaturatedRow(samples + y * pitch, y);
            }
        }
        throw;
    }
}

void CMultipleLaserAnalyzer::ProcessSummed(const CByteImage& red, std::int16_t* difference,
                                           std::int32_t start, std::int32_t end, std::int32_t columnOffset,
                                           std::int32_t columnSpan, bool draw, CByteImage* target)
{
    const std::uint32_t rowLength = RowLength();
    const std::uint8_t* previous = KeptFrame(1);
    std::uint8_t* kept = KeptFrame(0);
    for (std::uint32_t y = 0; y < m_height; ++y)
    {
        const std::uint8_t* row = red.GetPlane(0) + std::size_t{y} * red.GetPitch();
        const std::size_t at = std::size_t{y} * rowLength;
        const std::uint8_t largest = LaserAnalyzerKernels::KeepAndDifference(row, previous + at, kept + at,
                                                                             difference + at, rowLength);
        if (m_saturationMasking && largest >= kSaturationLevel)
        {
            MaskSaturatedRow(row, y);
        }
    }
    if (m_coefficientImage)
    {
        const std::int16_t* gain = PlaneOfSize(m_coefficientImage.Get(), rowLength, m_height);
        if (!gain)
        {
            throw NewError<CMultipleLaserAnalyzerError>(
                nullptr, kFile, __LINE__, "Texture gain of %ux%u does not fit the %ux%u red image.",
                m_coefficientImage->GetWidth(), m_coefficientImage->GetHeight(), rowLength, m_height);
        }
        ISignalProcessingPrimitives::MulArrayToArrayInPlaceScaled(gain, difference,
                                                                  static_cast<int>(rowLength * m_height), 8);
    }
    m_temporalFilter->PushImage(start, end, columnOffset, columnSpan);
    m_filterOutput = m_temporalFilter->PopFIRImage();
    if (!m_filterOutput)
    {
        return;
    }
    const std::int16_t* output = PlaneOfSize(m_filterOutput.Get(), rowLength, m_height);
    if (!output)
    {
        throw NewError<CMultipleLaserAnalyzerError>(nullptr, kFile, __LINE__, "Filter output missing.");
    }
    const double ambient = LargeAmbientChange(
        [&](std::uint32_t y) { return output + std::size_t{y} * rowLength; }, rowLength, m_height);
    const std::int32_t panPosition = m_temporalFilter->GetMeanPosition();
    const std::int16_t level = NextEdgeLevel(ambient, panPosition);

    const std::uint32_t firstRow = m_verticalSmoothing ? 1 : 0;
    const std::uint32_t endRow = m_verticalSmoothing ? m_height - 1 : m_height;
    m_pendingRow = kNoPendingRow;
    for (std::uint32_t y = firstRow; y < endRow; ++y)
    {
        const std::int16_t* values = output + std::size_t{y} * rowLength;
        if (m_verticalSmoothing)
        {
            LaserAnalyzerKernels::SmoothRows(values - rowLength, values, values + rowLength,
                                             m_smoothingRow.data(), rowLength);
            values = m_smoothingRow.data();
        }
        DetectRow(y, values, level, panPosition, draw, target);
    }
    RecordPendingRow(panPosition, draw, target);
}

std::int16_t CMultipleLaserAnalyzer::NextEdgeLevel(double ambientChange, std::int32_t panPosition)
{
    const std::int32_t smoothingFactor = m_verticalSmoothing ? 4 : 1;
    double threshold = 1.25 * ambientChange;
    if (m_thresholdFactor > threshold)
    {
        threshold = m_thresholdFactor;
    }
    if (threshold < 1.0)
    {
        threshold = 1.0;
    }
    const float frameThreshold = static_cast<float>(threshold * smoothingFactor);
    m_averageThreshold =
        m_averageThreshold == 0.0f
            ? frameThreshold
            : static_cast<float>(kThresholdKeep * m_averageThreshold + kThresholdTake * frameThreshold);
    m_data->AddPanPosition(panPosition);
    m_panList.push_back(panPosition);
    return static_cast<std::int16_t>(
        std::clamp(std::trunc(static_cast<double>(m_averageThreshold)), 0.0, 32767.0));
}

void CMultipleLaserAnalyzer::DetectRow(std::uint32_t y, const std::int16_t* values, std::int16_t level,
                                       std::int32_t panPosition, bool draw, CByteImage* target)
{
    m_aheadRising.count = 0;
    m_aheadFalling.count = 0;
    LaserAnalyzerKernels::FindEdges(values, RowLength(), level, static_cast<std::int16_t>(-level),
                                    m_aheadRising.columns.data(), m_aheadRising.values.data(),
                                    m_aheadRising.count, m_aheadFalling.columns.data(),
                                    m_aheadFalling.values.data(), m_aheadFalling.count);
    // The planes are far too large for any cache and a row's detections are few and scattered: their
    // pixels are fetched while the row before is recorded.
    PrefetchDetections(y, m_aheadRising, EEdge::Rising);
    PrefetchDetections(y, m_aheadFalling, EEdge::Falling);
    RecordPendingRow(panPosition, draw, target);
    std::swap(m_risingRow, m_aheadRising);
    std::swap(m_fallingRow, m_aheadFalling);
    m_pendingRow = y;
}

void CMultipleLaserAnalyzer::RecordPendingRow(std::int32_t panPosition, bool draw, CByteImage* target)
{
    if (m_pendingRow == kNoPendingRow)
    {
        return;
    }
    const std::uint32_t y = m_pendingRow;
    m_pendingRow = kNoPendingRow;
    AddPanDrivePositions(y, m_risingRow, panPosition, EEdge::Rising, 0.75);
    AddPanDrivePositions(y, m_fallingRow, panPosition, EEdge::Falling, 1.2);
    if (m_risingRow.count != 0 || m_fallingRow.count != 0)
    {
        NoteDataFrame();
    }
    if (draw && target)
    {
        DrawRow(*target, y, 2);
    }
}

void CMultipleLaserAnalyzer::PrefetchDetections(std::uint32_t y, const SDetections& detections,
                                                EEdge edge) const
{
    const SPlaneSet& set = edge == EEdge::Rising ? m_rising : m_falling;
    // Plane 0 decides most detections (a pixel sees one line at a time); fetching every plane would
    // only crowd out the fetches that matter.
    if (set.positions.empty() || !set.positions[0] || set.values.empty())
    {
        return;
    }
    std::int32_t* positions = set.positions[0];
    const std::vector<float>& values = set.values[0];
    const std::size_t rowStart = std::size_t{y} * RowLength();
    // Once every 8 columns of a run: each 64-byte line of the 4-byte planes that the run touches.
    std::int32_t lastBlock = -1;
    for (std::uint32_t d = 0; d < detections.count; ++d)
    {
        const std::int32_t column = detections.columns[d];
        if (column / 8 == lastBlock)
        {
            continue;
        }
        lastBlock = column / 8;
        const std::size_t l = rowStart + static_cast<std::uint32_t>(column);
        if (l < values.size())
        {
            __builtin_prefetch(positions + l, 1);
            __builtin_prefetch(values.data() + l, 1);
        }
        if (m_temporalFilter)
        {
            m_temporalFilter->PrefetchPixel(static_cast<std::uint32_t>(column), y);
        }
    }
}

std::uint8_t* CMultipleLaserAnalyzer::KeptFrame(std::uint32_t back)
{
    const std::uint32_t slot = (m_newestKept + 1 + m_keptCount - back) % m_keptCount;
    return m_keptFrames.data() + std::size_t{slot} * RowLength() * m_height;
}

void CMultipleLaserAnalyzer::NoteDataFrame()
{
    const auto index = static_cast<std::int32_t>(m_panList.size()) - 1;
    if (m_firstDataFrame == INT_MAX)
    {
        m_firstDataFrame = index;
    }
    m_lastDataFrame = index;
}

void CMultipleLaserAnalyzer::AllocRedWorkImages(const CByteImage& red)
{
    int stage = 0;
    const std::uint32_t rowLength = RowLength();
    try
    {
        if (m_temporalWindowSize < 1 || m_temporalWindowSize >= static_cast<std::uint32_t>(kMaxKernelSize))
        {
            throw NewError<CMultipleLaserAnalyzerError>(
                nullptr, kFile, __LINE__, "Temporal Low-pass filter size cannot be less than 1");
        }
        const std::size_t frameSize = std::size_t{rowLength} * m_height;
        const std::uint32_t keptCount = m_temporalWindowSize + 1;
        std::vector<std::uint8_t> kept;
        LargePages::Assign(kept, frameSize * keptCount, std::uint8_t{0});
        stage = 1;
        for (std::uint32_t y = 0; y < m_height; ++y)
        {
            const std::uint8_t* row = red.GetPlane(0) + std::size_t{y} * red.GetPitch();
            std::copy(row, row + rowLength, kept.data() + std::size_t{y} * rowLength);
        }
        stage = 2;
        CRefPtr<CShortImage> output(new CShortImage(1));
        stage = 4;
        const std::vector<std::int16_t> ones(m_temporalWindowSize, 1);
        auto filter = std::make_unique<CPlanarImageFIR>(static_cast<std::int32_t>(m_temporalWindowSize),
                                                        ones.data(), 0, rowLength, m_height, 1);
        if (!PlaneOfSize(filter->GetWorkImage().Get(), rowLength, m_height))
        {
            throw NewError(nullptr, kFile, __LINE__, "No temporal filter frames of %ux%u.", rowLength,
                           m_height);
        }
        m_keptFrames = std::move(kept);
        m_keptCount = keptCount;
        m_newestKept = 0;
        m_plainDifferences = 0;
        m_filterOutput = std::move(output);
        m_temporalFilter = std::move(filter);
        m_data->SetPanMultiplier(CPlanarImageFIR::kPositionScale);
        m_panThreshold *= CPlanarImageFIR::kPositionScale;
    }
    catch (CError*)
    {
        throw WrapCurrentError<CMultipleLaserAnalyzerError>(kFile, __LINE__,
                                                            "Error allocating buffers in AllocRedWorkImages");
    }
    catch (...)
    {
        throw NewError<CMultipleLaserAnalyzerError>(
            nullptr, kFile, __LINE__, "Error while allocating buffers in AllocRedWorkImages. ID: %d %d %d",
            stage, static_cast<int>(rowLength), static_cast<int>(m_height));
    }
}

void CMultipleLaserAnalyzer::MaskSaturatedRow(const std::uint8_t* row, std::uint32_t y)
{
    std::uint32_t runLength = m_saturationRunLength;
    if (runLength == 0)
    {
        return;
    }
    if (m_halfResolution)
    {
        runLength = (runLength + 1) / 2;
    }
    const std::uint32_t rowLength = RowLength();
    if (rowLength < 2 * runLength || m_rising.positions.empty() || !m_rising.positions[0])
    {
        return;
    }
    std::int32_t* positions = m_rising.positions[0] + std::size_t{y} * rowLength;
    float* values = m_rising.values[0].data() + std::size_t{y} * rowLength;
    std::size_t from = 0;
    while (from < rowLength)
    {
        std::size_t begin = 0;
        std::size_t end = 0;
        LaserAnalyzerKernels::FindRunAtOrAbove(row, rowLength, from, kSaturationLevel, begin, end);
        if (end - begin > runLength)
        {
            std::fill(positions + begin, positions + end, kMaskedPosition);
            std::fill(values + begin, values + end, kMaskedValue);
        }
        from = end;
    }
}

template <class RowAt>
double CMultipleLaserAnalyzer::LargeAmbientChange(RowAt&& rowAt, std::uint32_t width,
                                                  std::uint32_t height) const
{
    if (width == 0 || height == 0)
    {
        throw NewError<CMultipleLaserAnalyzerError>(nullptr, kFile, __LINE__,
                                                    "Empty image in LargeAmbientChange()");
    }
    const std::uint32_t step = std::max<std::uint32_t>(height / 100, 10);
    float sum = 0.0f;
    std::uint32_t rows = 0;
    for (std::uint32_t y = 0; y < height; y += step)
    {
        float norm = 0.0f;
        ISignalProcessingPrimitives::L1Norm(rowAt(y), static_cast<int>(width), &norm);
        sum += norm;
        ++rows;
    }
    return static_cast<double>(sum) / rows / width;
}

void CMultipleLaserAnalyzer::AddPanDrivePositions(std::uint32_t row, const SDetections& detections,
                                                  std::int32_t panPosition, EEdge edge, double factor)
{
    if (detections.count == 0)
    {
        return;
    }
    if (detections.columns.size() < detections.count || detections.values.size() < detections.count)
    {
        throw NewError<CMultipleLaserAnalyzerError>(
            nullptr, kFile, __LINE__, "Empty value and position arrays sent to AddPanDrivePositions()");
    }
    const std::int64_t direction = m_scanDirection ? 1 : -1;
    const std::uint32_t rowLength = RowLength();
    for (std::uint32_t d = 0; d < detections.count; ++d)
    {
        const std::int32_t column = detections.columns[d];
        const float v = detections.values[d];
        if (column < 0 || static_cast<std::uint32_t>(column) >= rowLength)
        {
            continue;
        }
        const std::size_t l = std::size_t{row} * rowLength + static_cast<std::uint32_t>(column);
        SPlaneSet& set = Planes(edge);
        if (set.positions.empty() || !set.positions[0])
        {
            throw NewError<CMultipleLaserAnalyzerError>(
                nullptr, kFile, __LINE__, "No planes for the detections in AddPanDrivePositions()");
        }
        // The pixel's position weighs the whole window: only worked out for a detection that is kept.
        auto take = [&](std::uint32_t i)
        {
            set.positions[i][l] =
                m_temporalFilter ? m_temporalFilter->GetPixelPosition(static_cast<std::uint32_t>(column), row)
                                 : panPosition;
            set.values[i][l] = v;
        };
        const std::int32_t first = set.positions[0][l];
        if (first == kMaskedPosition)
        {
            continue;
        }
        if (first == kNoPosition)
        {
            take(0);
            continue;
        }
        // The same passage of a line: keep the stronger detection.
        bool finished = false;
        for (std::uint32_t i = 0; i < m_planeCount && !finished; ++i)
        {
            const std::int32_t stored = set.positions[i][l];
            if (stored == kNoPosition)
            {
                continue;
            }
            if ((std::int64_t{panPosition} - stored) * direction < m_panThreshold)
            {
                if (v > static_cast<float>(set.values[i][l] * factor))
                {
                    take(i);
                }
                finished = true;
            }
        }
        if (finished)
        {
            continue;
        }
        // A new passage: too weak next to the first line, or into the first free or much weaker plane.
        if (static_cast<float>(set.values[0][l] * 0.1) > v)
        {
            continue;
        }
        bool placed = false;
        for (std::uint32_t i = 0; i < m_planeCount && !placed; ++i)
        {
            if (set.positions[i][l] == kNoPosition || set.values[i][l] * 4.0f < v)
            {
                take(i);
                placed = true;
            }
        }
        if (placed)
        {
            continue;
        }
        if (m_planeCount < m_expectedLaserCount)
        {
            CreateNewImagePlanes();
            take(m_planeCount - 1);
            continue;
        }
        std::uint32_t weakest = 0;
        for (std::uint32_t i = 1; i < m_planeCount; ++i)
        {
            if (set.values[i][l] < set.values[weakest][l])
            {
                weakest = i;
            }
        }
        if (v > set.values[weakest][l])
        {
            take(weakest);
        }
    }
}

void CMultipleLaserAnalyzer::CreateNewImagePlanes()
{
    if (m_expectedLaserCount == 0)
    {
        throw NewError<CMultipleLaserAnalyzerError>(nullptr, kFile, __LINE__,
                                                    "Number of expected lasers has not been set.");
    }
    try
    {
        const std::size_t size = std::size_t{RowLength()} * m_height;
        // Sizes are checked before anything is allocated: a plane beyond the allocator's limit is
        // refused as memory that cannot be had.
        if (size == 0 || size > ISignalProcessingPrimitives::kMaxBufferBytes / sizeof(float))
        {
            throw NewError(nullptr, kFile, __LINE__, "Planes of %zu pixels cannot be allocated.", size);
        }
        if (m_planeCount == 0)
        {
            m_rising = SPlaneSet();
            m_falling = SPlaneSet();
            m_data = new CLaserIntersectionData();
        }
        if (m_planeCount == m_planeCapacity)
        {
            m_planeCapacity *= 2;
        }
        const std::int32_t risingType =
            m_scanDirection ? ILaserIntersectionData::kType1 : ILaserIntersectionData::kType2;
        const std::int32_t fallingType =
            m_scanDirection ? ILaserIntersectionData::kType2 : ILaserIntersectionData::kType1;
        auto grow = [&](SPlaneSet& set, std::int32_t type, bool present, float start)
        {
            LaserPositionPlanes planes = m_data->TakePlanes(type).value_or(LaserPositionPlanes());
            planes.reserve(m_planeCapacity);
            planes.resize(m_planeCount);
            planes.emplace_back();
            set.values.reserve(m_planeCapacity);
            set.values.resize(m_planeCount);
            set.values.emplace_back();
            if (present)
            {
                LargePages::Assign(planes.back(), size, kNoPosition);
                LargePages::Assign(set.values.back(), size, start);
            }
            set.positions.clear();
            for (LaserPositionPlane& plane : planes)
            {
                set.positions.push_back(plane.empty() ? nullptr : plane.data());
            }
            m_data->SetPlanes(std::move(planes), m_planeCount + 1, type);
        };
        grow(m_rising, risingType, HasRisingPlanes(), kRisingStart);
        grow(m_falling, fallingType, HasFallingPlanes(), kFallingStart);
        ++m_planeCount;
        m_data->SetImageInfo(RowLength(), m_height, m_interpolated, m_halfResolution);
    }
    catch (...)
    {
        DiscardCurrentError();
        // A plane added to one kind only stays beyond the plane count, where it is not in use.
        if (m_data && m_data->GetPlaneCount() != m_planeCount)
        {
            m_data->SetPlanes(std::nullopt, m_planeCount, 0);
        }
        throw NewError<CMultipleLaserAnalyzerError>(nullptr, kFile, __LINE__,
                                                    "Out of memory in CreateNewImagePlanes()");
    }
}

void CMultipleLaserAnalyzer::DrawRow(CByteImage& target, std::uint32_t y, std::uint32_t factor) const
{
    static constexpr std::uint8_t kRisingColour[3] = {0, 255, 0};
    static constexpr std::uint8_t kFallingColour[3] = {255, 0, 255};
    for (std::uint32_t i = 0; i < m_risingRow.count; ++i)
    {
        DrawPixel(target, factor * static_cast<std::uint32_t>(m_risingRow.columns[i]) / m_scale, factor * y,
                  kRisingColour);
    }
    for (std::uint32_t i = 0; i < m_fallingRow.count; ++i)
    {
        DrawPixel(target, factor * static_cast<std::uint32_t>(m_fallingRow.columns[i]) / m_scale, factor * y,
                  kFallingColour);
    }
}

void CMultipleLaserAnalyzer::PrepareRows()
{
    const std::uint32_t rowLength = RowLength();
    m_risingRow.columns.resize(rowLength);
    m_risingRow.values.resize(rowLength);
    m_fallingRow.columns.resize(rowLength);
    m_fallingRow.values.resize(rowLength);
    m_aheadRising.columns.resize(rowLength);
    m_aheadRising.values.resize(rowLength);
    m_aheadFalling.columns.resize(rowLength);
    m_aheadFalling.values.resize(rowLength);
}

void CMultipleLaserAnalyzer::RefreshPositionPlanes()
{
    if (m_planeCount == 0)
    {
        return;
    }
    const std::size_t size = std::size_t{RowLength()} * m_height;
    auto refresh = [&](SPlaneSet& set, std::int32_t type, bool present)
    {
        const LaserPositionPlanes* planes = m_data ? m_data->GetPlanes(type) : nullptr;
        const bool fits = m_data && m_data->GetPlaneCount() == m_planeCount && planes &&
                          planes->size() >= m_planeCount &&
                          std::all_of(planes->begin(), planes->begin() + m_planeCount,
                                      [&](const LaserPositionPlane& plane)
                                      { return plane.size() == (present ? size : 0); });
        if (!fits)
        {
            throw NewError<CMultipleLaserAnalyzerError>(
                nullptr, kFile, __LINE__, "The intersection data no longer holds the analyzer's %u planes.",
                m_planeCount);
        }
        for (std::uint32_t i = 0; i < m_planeCount; ++i)
        {
            set.positions[i] = present ? m_data->GetPlane(i, type) : nullptr;
        }
    };
    refresh(m_rising, m_scanDirection ? ILaserIntersectionData::kType1 : ILaserIntersectionData::kType2,
            !m_rising.positions.empty() && m_rising.positions[0]);
    refresh(m_falling, m_scanDirection ? ILaserIntersectionData::kType2 : ILaserIntersectionData::kType1,
            !m_falling.positions.empty() && m_falling.positions[0]);
}

CRefPtr<CLaserIntersectionData> CMultipleLaserAnalyzer::GetData()
{
    if (!m_trimmed)
    {
        TrimToPanWindow();
    }
    if (CRefPtr<IDebugOutput> debugOutput = SystemGetDebugOutput())
    {
        debugOutput->RecordComment("CMultipleLaserAnalyzer::GetData()",
                                   "Retrieving analyzer data.. Num Planes = %d",
                                   static_cast<int>(m_planeCount));
    }
    return m_data;
}

void CMultipleLaserAnalyzer::TrimToPanWindow()
{
    if (!TrimsToPanWindow(m_mode) || m_panList.empty() || m_firstDataFrame == INT_MAX)
    {
        return;
    }
    RefreshPositionPlanes();
    if (!m_scanDirection)
    {
        std::swap(m_firstDataFrame, m_lastDataFrame);
    }
    const auto count = static_cast<std::int64_t>(m_panList.size());
    auto at = [&](std::int64_t index)
    { return m_panList[static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, count - 1))]; };
    const std::int32_t lo =
        at(std::min<std::int64_t>(std::int64_t{m_firstDataFrame} + kTrimLeadingFrames, count - 1));
    const std::int32_t hi =
        at(std::max<std::int64_t>(std::int64_t{m_lastDataFrame} - kTrimTrailingFrames, 0));
    auto trim = [&](std::int32_t& position)
    {
        if (position == kMaskedPosition || (position != kNoPosition && (position < lo || position > hi)))
        {
            position = kNoPosition;
        }
    };
    const std::uint32_t rowLength = RowLength();
    for (std::uint32_t i = 0; i < m_planeCount; ++i)
    {
        std::int32_t* rising = i < m_rising.positions.size() ? m_rising.positions[i] : nullptr;
        std::int32_t* falling = i < m_falling.positions.size() ? m_falling.positions[i] : nullptr;
        for (std::uint32_t y = 0; y < m_height; ++y)
        {
            const std::size_t at0 = std::size_t{y} * rowLength;
            for (std::uint32_t x = 2; rising && x < m_width; ++x)
            {
                trim(rising[at0 + x]);
            }
            for (std::uint32_t x = 0; falling && x + 3 < m_width; ++x)
            {
                trim(falling[at0 + x]);
            }
        }
    }
    m_trimmed = true;
}

const float* CMultipleLaserAnalyzer::GetValuePlane(std::uint32_t index, bool rising) const
{
    const SPlaneSet& set = rising ? m_rising : m_falling;
    if (index >= m_planeCount || index >= set.values.size() || set.values[index].empty())
    {
        return nullptr;
    }
    return set.values[index].data();
}
