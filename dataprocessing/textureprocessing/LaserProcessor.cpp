#include "dataprocessing/textureprocessing/LaserProcessor.h"

#include "shared/imaging/BWfpImage.h"
#include "shared/imaging/PlanarRGBImage.h"

namespace
{
constexpr const char* kFile = "LaserProcessor";
constexpr const char* kConversionText = "Error in converting Background image pointer.";

// The float image as the analyzer takes it; null for a null image or one of another kind.
CRefPtr<CBWfpImage> AsFloatImage(const CRefPtr<IImage<float>>& image)
{
    return CRefPtr<CBWfpImage>::FromBorrowed(dynamic_cast<CBWfpImage*>(image.Get()));
}
} // namespace

CLaserProcessor::CLaserProcessor() = default;

CLaserProcessor::~CLaserProcessor()
{
    try
    {
        m_analyzer.Reset();
    }
    catch (...)
    {
        DiscardCurrentError();
    }
}

void CLaserProcessor::Reset()
{
    m_analyzer.Reset();
}

void CLaserProcessor::SetBackgroundImage(const CRefPtr<IImage<float>>& image)
{
    CRefPtr<CBWfpImage> background = AsFloatImage(image);
    if (!background)
    {
        throw NewError<CLaserProcessorError>(nullptr, kFile, __LINE__, "%s", kConversionText);
    }
    // The analyzer takes only the size and refuses the image itself, so single-pixel differencing never
    // has a background: its refusal reaches the caller here, before the first frame.
    m_analyzer.SetBackgroundImage(background);
}

void CLaserProcessor::SetTextureImage(const CRefPtr<IImage<float>>& image, bool makeCoefficients, bool smooth,
                                      std::uint32_t xDivisor, std::uint32_t yDivisor)
{
    CRefPtr<CBWfpImage> texture = AsFloatImage(image);
    if (image && !texture)
    {
        throw NewError<CLaserProcessorError>(nullptr, kFile, __LINE__, "%s", kConversionText);
    }
    m_analyzer.SetTextureImage(texture, makeCoefficients, smooth, xDivisor, yDivisor);
}

void CLaserProcessor::SetScale(std::uint32_t scale)
{
    m_analyzer.SetScale(scale);
}

void CLaserProcessor::SetThresholdFactor(double factor)
{
    m_analyzer.SetThresholdFactor(factor);
}

void CLaserProcessor::ProcessImage(const CRefPtr<IImage<float>>&, std::int32_t panPosition, bool draw,
                                   const CRefPtr<CByteImage>&)
{
    // Interpolated full-resolution frames of mode 1; the analyzer can only clear the interpolated flag,
    // which nothing reads before its refusal below.
    m_analyzer.SetImagingFlags(false, 1);
    m_analyzer.ProcessImage(CRefPtr<CMultipleLaserAnalyzer::CByteImage>(), panPosition, panPosition, draw);
}

std::int32_t CLaserProcessor::ColumnDivisor(bool halfResolution, std::uint8_t imagingMode)
{
    const std::int32_t resolution = halfResolution ? 2 : 1;
    switch (imagingMode)
    {
    case 1:
        return resolution;
    case 2:
        return resolution * 2;
    case 3:
        return resolution * 4;
    default:
        return 0;
    }
}

void CLaserProcessor::ProcessRedImage(const CRefPtr<IImage<std::uint8_t>>& image, std::int32_t startPosition,
                                      std::int32_t endPosition, std::int32_t columnOffset,
                                      std::int32_t columnSpan, bool halfResolution, std::uint8_t imagingMode,
                                      bool draw, const CRefPtr<CByteImage>& target)
{
    const std::int32_t divisor = ColumnDivisor(halfResolution, imagingMode);
    if (divisor == 0)
    {
        throw NewError(nullptr, kFile, __LINE__, "Imaging Mode %d not supported.", imagingMode);
    }
    // Any other kind of image becomes null, which the analyzer refuses with its own message.
    CRefPtr<CByteImage> red = CRefPtr<CByteImage>::FromBorrowed(dynamic_cast<CByteImage*>(image.Get()));
    m_analyzer.SetImagingFlags(halfResolution, imagingMode);
    m_analyzer.ProcessRedImage(red, startPosition, endPosition, columnOffset / divisor, columnSpan / divisor,
                               draw, target);
}

void CLaserProcessor::SetVerticalSmoothing(bool on)
{
    m_analyzer.SetVerticalSmoothing(on);
}

void CLaserProcessor::SetMode(std::uint32_t mode)
{
    m_analyzer.SetMode(mode);
}

void CLaserProcessor::SetStripeWidth(std::uint32_t width)
{
    m_analyzer.SetStripeWidth(width);
}

void CLaserProcessor::SetSaturationMasking(bool on, std::uint32_t runLength)
{
    m_analyzer.SetSaturationMasking(on, runLength);
}

void CLaserProcessor::SetPanThreshold(std::int32_t threshold)
{
    m_analyzer.SetPanThreshold(threshold);
}

void CLaserProcessor::SetExpectedLaserCount(std::uint32_t count)
{
    m_analyzer.SetExpectedLaserCount(count);
}

void CLaserProcessor::SetLowPassKernel(std::int32_t size, double sigma, bool skipChecks)
{
    m_analyzer.SetLowPassKernel(size, sigma, skipChecks);
}

CRefPtr<ILaserIntersectionData> CLaserProcessor::GetData()
{
    return m_analyzer.GetData();
}

double CLaserProcessor::GetSubPixelPosition(std::int32_t x, std::int32_t y)
{
    return m_analyzer.GetSubPixelPosition(x, y);
}

void CLaserProcessor::SetScanDirection(bool forward)
{
    m_analyzer.SetScanDirection(forward);
}
