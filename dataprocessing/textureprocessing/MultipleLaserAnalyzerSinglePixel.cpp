#include "dataprocessing/textureprocessing/MultipleLaserAnalyzer.h"

#include "dataprocessing/textureprocessing/CaughtError.h"
#include "dataprocessing/textureprocessing/LaserAnalyzerKernels.h"
#include "shared/imaging/IImageProcessingPrimitives.h"
#include "shared/imaging/ISignalProcessingPrimitives.h"

#include <algorithm>
#include <cmath>
#include <utility>

// The texture gain, single-pixel detection and the operations kept to refuse old callers.

namespace
{
constexpr const char* kFile = "MultipleLaserAnalyzerSinglePixel";

// Gain limits of the texture: at most sqrt(25) = 5 times.
constexpr float kMaxGainSquared = 25.0f;

[[noreturn]] void Deprecated(int line, const char* operation)
{
    throw NewError(nullptr, kFile, line, "CMultipleLaserAnalyzer::%s() is deprecated.", operation);
}
} // namespace

void CMultipleLaserAnalyzer::SetTextureImage(const CRefPtr<CBWfpImage>& texture, bool makeCoefficients,
                                             bool smooth, std::uint32_t xDivisor, std::uint32_t yDivisor)
{
    try
    {
        if (!texture)
        {
            m_coefficientImage = nullptr;
            m_textureCopy = nullptr;
            return;
        }
        BuildTextureGain(*texture, makeCoefficients, smooth, xDivisor, yDivisor);
        m_textureCopy = nullptr;
    }
    catch (...)
    {
        m_textureCopy = nullptr;
        throw WrapCaughtError<CMultipleLaserAnalyzerError>(kFile, __LINE__, "Error in setting texture image.",
                                                           "Generic Error in setting texture image.");
    }
}

void CMultipleLaserAnalyzer::BuildTextureGain(const CBWfpImage& texture, bool makeCoefficients, bool smooth,
                                              std::uint32_t xDivisor, std::uint32_t yDivisor)
{
    if (xDivisor == 0 || yDivisor == 0)
    {
        throw NewError(nullptr, kFile, __LINE__, "Texture divisors must not be 0 (x %u, y %u).", xDivisor,
                       yDivisor);
    }
    m_textureCopy = new CBWfpImage(texture);
    const std::uint32_t width = texture.GetWidth() / xDivisor;
    const std::uint32_t height = texture.GetHeight() / yDivisor;
    if (!m_textureCopy->GetBuffer() || width == 0 || height == 0 ||
        ((width != texture.GetWidth() || height != texture.GetHeight()) &&
         !m_textureCopy->Resize(width, height, 0)) ||
        m_textureCopy->GetWidth() != width || m_textureCopy->GetHeight() != height)
    {
        throw NewError<CMultipleLaserAnalyzerError>(nullptr, kFile, __LINE__,
                                                    "Out of memory in SetTextureImage()");
    }
    const std::size_t n = std::size_t{width} * height;
    float* copy = m_textureCopy->GetBuffer();
    const float largest = *std::max_element(copy, copy + n);
    CRefPtr<CFloatPlanarImage> imageA(new CFloatPlanarImage(1, width, height));
    CRefPtr<CFloatPlanarImage> imageB(new CFloatPlanarImage(1, width, height));
    CRefPtr<CFloatPlanarImage> imageC(new CFloatPlanarImage(1, width, height));
    float* a = PlaneOfSize(imageA.Get(), width, height);
    float* b = PlaneOfSize(imageB.Get(), width, height);
    float* c = PlaneOfSize(imageC.Get(), width, height);
    if (!a || !b || !c)
    {
        throw NewError<CMultipleLaserAnalyzerError>(nullptr, kFile, __LINE__,
                                                    "Out of memory in SetTextureImage()");
    }
    float brightest = 0.0f;
    for (std::size_t i = 0; i < n; ++i)
    {
        c[i] = copy[i] < 1.0f ? 0.0f : copy[i];
        brightest = std::max(brightest, c[i]);
    }
    if (brightest < 1.0f)
    {
        m_textureCopy = nullptr;
        m_coefficientImage = nullptr;
        m_gainImage = nullptr;
        CError::HandleAndDelete(NewError(nullptr, kFile, __LINE__,
                                         "Texture image (%dx%d) is all black. No data.",
                                         static_cast<int>(width), static_cast<int>(height)),
                                eSeverityExplain, "Scan.BlackTexture");
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
    {
        c[i] = std::min(c[i], 1.0f);
        const float gainSquared = std::min(largest / std::max(copy[i], 1.0f), kMaxGainSquared);
        b[i] = gainSquared;
        a[i] = std::sqrt(gainSquared);
    }
    if (!makeCoefficients || smooth)
    {
        LaserAnalyzerKernels::Gauss3x3Replicated(a, b, width, height);
        LaserAnalyzerKernels::Gauss3x3Replicated(b, a, width, height);
        LaserAnalyzerKernels::Gauss3x3Replicated(a, b, width, height);
        std::copy(b, b + n, a);
    }
    for (std::size_t i = 0; i < n; ++i)
    {
        a[i] *= c[i];
    }
    if (!makeCoefficients)
    {
        m_gainImage = imageA;
        return;
    }
    CRefPtr<CShortImage> coefficients(new CShortImage(1, width, height));
    std::int16_t* out = PlaneOfSize(coefficients.Get(), width, height);
    if (!out)
    {
        throw NewError<CMultipleLaserAnalyzerError>(nullptr, kFile, __LINE__,
                                                    "Out of memory in SetTextureImage()");
    }
    for (std::size_t i = 0; i < n; ++i)
    {
        out[i] = static_cast<std::int16_t>(std::clamp(std::trunc(a[i] * 256.0f), -32768.0f, 32767.0f));
    }
    m_coefficientImage = std::move(coefficients);
}

void CMultipleLaserAnalyzer::ProcessSinglePixelImage(const CRefPtr<CByteImage>& target,
                                                     const CRefPtr<CBWfpImage>& frame,
                                                     std::int32_t panPosition, bool draw)
{
    try
    {
        ProcessSinglePixelFrame(target.Get(), frame, panPosition, draw);
    }
    catch (...)
    {
        throw WrapCurrentError<CMultipleLaserAnalyzerError>(kFile, __LINE__,
                                                            "Error in processing center stripe image.");
    }
}

void CMultipleLaserAnalyzer::ProcessSinglePixelFrame(CByteImage* target, const CRefPtr<CBWfpImage>& frame,
                                                     std::int32_t panPosition, bool draw)
{
    if (!frame || !frame->GetBuffer() || m_scale == 0)
    {
        throw NewError<CMultipleLaserAnalyzerError>(nullptr, kFile, __LINE__,
                                                    "Current Image not set in ProcessSinglePixelImage()");
    }
    const bool falling = m_mode == kModeBothSinglePixelEdges;
    CheckPlaneModes(falling, "single-pixel processing");
    ProcessImage(frame->GetWidth() / m_scale, frame->GetHeight());
    const std::uint32_t rowLength = RowLength();
    if (frame->GetWidth() != rowLength)
    {
        throw NewError<CMultipleLaserAnalyzerError>(
            nullptr, kFile, __LINE__, "Inconsistent image size in CMultipleLaserAnalyzer::ProcessImage()");
    }
    if (m_planeCount == 0)
    {
        CreateNewImagePlanes();
    }
    RefreshPositionPlanes();
    const std::size_t n = std::size_t{rowLength} * m_height;
    const CBWfpImage* work = frame.Get();
    if ((m_mode & kModeDifferenceBit) != 0)
    {
        if (!m_singlePixelWork)
        {
            m_singlePixelWork = new CBWfpImage(rowLength, m_height);
        }
        if (!m_singlePixelWork->GetBuffer())
        {
            throw NewError<CMultipleLaserAnalyzerError>(nullptr, kFile, __LINE__,
                                                        "Out of memory in ProcessSinglePixelImage()");
        }
        if (!m_previousSinglePixelFrame)
        {
            m_previousSinglePixelFrame = frame;
            if (!m_backgroundImage)
            {
                throw NewError<CMultipleLaserAnalyzerError>(
                    nullptr, kFile, __LINE__, "Background image not set in ProcessSinglePixelImage()");
            }
            ISignalProcessingPrimitives::SubArrayToArray(frame->GetBuffer(), m_backgroundImage->GetBuffer(),
                                                         m_singlePixelWork->GetBuffer(), static_cast<int>(n));
            return;
        }
        ISignalProcessingPrimitives::SubArrayToArray(frame->GetBuffer(),
                                                     m_previousSinglePixelFrame->GetBuffer(),
                                                     m_singlePixelWork->GetBuffer(), static_cast<int>(n));
        work = m_singlePixelWork.Get();
    }
    ComputeStatistics(*work);
    const auto k = static_cast<float>(m_thresholdFactor);
    const float spread = k * static_cast<float>(m_standardDeviation);
    const float upper = std::max(static_cast<float>(m_mean) + spread + 1.0f, 1.0f);
    const float lower = std::min(static_cast<float>(m_mean) - spread - 1.0f, -1.0f);

    PrepareRows();
    m_floatSmoothingRow.resize(rowLength);
    const std::uint32_t firstRow = m_verticalSmoothing ? 1 : 0;
    const std::uint32_t endRow = m_verticalSmoothing ? m_height - 1 : m_height;
    for (std::uint32_t y = firstRow; y < endRow; ++y)
    {
        const float* values = work->GetBuffer() + std::size_t{y} * rowLength;
        if (m_verticalSmoothing)
        {
            LaserAnalyzerKernels::SmoothRows(values - rowLength, values, values + rowLength,
                                             m_floatSmoothingRow.data(), rowLength);
            values = m_floatSmoothingRow.data();
        }
        m_risingRow.count = 0;
        m_fallingRow.count = 0;
        LaserAnalyzerKernels::FindEdges(values, rowLength, upper, lower, m_risingRow.columns.data(),
                                        m_risingRow.values.data(), m_risingRow.count,
                                        falling ? m_fallingRow.columns.data() : nullptr,
                                        falling ? m_fallingRow.values.data() : nullptr, m_fallingRow.count);
        AddPanDrivePositions(y, m_risingRow, panPosition, EEdge::Rising, 2.0);
        if (falling)
        {
            AddPanDrivePositions(y, m_fallingRow, panPosition, EEdge::Falling, 0.5);
        }
        if (m_risingRow.count != 0 || m_fallingRow.count != 0)
        {
            NoteDataFrame();
        }
        if (draw && target)
        {
            DrawRow(*target, y, 1);
        }
    }
    if ((m_mode & kModeDifferenceBit) != 0)
    {
        m_previousSinglePixelFrame = frame;
    }
}

void CMultipleLaserAnalyzer::ComputeImageStatistics()
{
    if (m_singlePixelWork && m_singlePixelWork->GetBuffer())
    {
        ComputeStatistics(*m_singlePixelWork);
    }
}

void CMultipleLaserAnalyzer::ComputeStatistics(const CBWfpImage& image)
{
    const std::uint32_t width = std::min(m_width, image.GetWidth());
    const std::uint32_t height = std::min(m_height, image.GetHeight());
    IImageProcessingPrimitives::ComputeImageMeanAndStdDev(
        image.GetBuffer(), static_cast<int>(image.GetPitch()), static_cast<int>(width),
        static_cast<int>(height), &m_mean, &m_standardDeviation);
}

void CMultipleLaserAnalyzer::SetBackgroundImage(const CRefPtr<CBWfpImage>& image)
{
    try
    {
        if (!image)
        {
            m_backgroundImage = nullptr;
            return;
        }
        ProcessImage(image->GetWidth(), image->GetHeight());
        PreprocessImage(image);
    }
    catch (...)
    {
        throw WrapCaughtError<CMultipleLaserAnalyzerError>(kFile, __LINE__,
                                                           "Error in setting background image.",
                                                           "Generic Error in setting background image.");
    }
}

double CMultipleLaserAnalyzer::GetSubPixelPosition(std::int32_t, std::int32_t) const
{
    return -1.0;
}

void CMultipleLaserAnalyzer::ProcessImage(const CRefPtr<CByteImage>&, std::int32_t, std::int32_t, bool)
{
    Deprecated(__LINE__, "ProcessImage");
}

void CMultipleLaserAnalyzer::PreprocessImage(const CRefPtr<CBWfpImage>&)
{
    Deprecated(__LINE__, "PreprocessImage");
}

void CMultipleLaserAnalyzer::ProcessEdgeImage(const CRefPtr<CByteImage>&, const CRefPtr<CBWfpImage>&,
                                              std::int32_t, bool)
{
    Deprecated(__LINE__, "ProcessEdgeImage");
}

void CMultipleLaserAnalyzer::ProcessCenterStripeImage(const CRefPtr<CByteImage>&, const CRefPtr<CBWfpImage>&,
                                                      std::int32_t, bool)
{
    Deprecated(__LINE__, "ProcessCenterStripeImage");
}
