#pragma once

#include "dataprocessing/textureprocessing/ILaserProcessor.h"
#include "dataprocessing/textureprocessing/MultipleLaserAnalyzer.h"

ORVELLE_DECLARE_ERROR(CLaserProcessorError, ILaserProcessorError);

// The laser processor over its own stripe analyzer: converts the images to the analyzer's types and
// scales each red frame's column geometry to its imaging mode. Adds no lock (the analyzer has one).
class ORVELLE_API CLaserProcessor : public virtual CRefCounted, public ILaserProcessor
{
public:
    CLaserProcessor();
    ~CLaserProcessor() override;

    void Reset() override;
    void SetBackgroundImage(const CRefPtr<IImage<float>>& image) override;
    void SetTextureImage(const CRefPtr<IImage<float>>& image, bool makeCoefficients, bool smooth,
                         std::uint32_t xDivisor, std::uint32_t yDivisor) override;
    void SetScale(std::uint32_t scale) override;
    void SetThresholdFactor(double factor) override;
    void ProcessImage(const CRefPtr<IImage<float>>& image, std::int32_t panPosition, bool draw,
                      const CRefPtr<CByteImage>& target) override;
    void ProcessRedImage(const CRefPtr<IImage<std::uint8_t>>& image, std::int32_t startPosition,
                         std::int32_t endPosition, std::int32_t columnOffset, std::int32_t columnSpan,
                         bool halfResolution, std::uint8_t imagingMode, bool draw,
                         const CRefPtr<CByteImage>& target) override;
    void SetVerticalSmoothing(bool on) override;
    void SetMode(std::uint32_t mode) override;
    void SetStripeWidth(std::uint32_t width) override;
    void SetSaturationMasking(bool on, std::uint32_t runLength) override;
    void SetPanThreshold(std::int32_t threshold) override;
    void SetExpectedLaserCount(std::uint32_t count) override;
    void SetLowPassKernel(std::int32_t size, double sigma, bool skipChecks) override;
    CRefPtr<ILaserIntersectionData> GetData() override;
    double GetSubPixelPosition(std::int32_t x, std::int32_t y) override;
    void SetScanDirection(bool forward) override;

    // The factor by which a red frame of the imaging mode has fewer columns than the sensor; 0 for
    // a mode other than 1, 2 and 3.
    static std::int32_t ColumnDivisor(bool halfResolution, std::uint8_t imagingMode);
    // The analyzer's state, for callers and tests.
    const CMultipleLaserAnalyzer& GetAnalyzer() const { return m_analyzer; }

private:
    CMultipleLaserAnalyzer m_analyzer;
};
