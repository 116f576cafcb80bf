#pragma once

#include "compat/Export.h"
#include "dataprocessing/textureprocessing/ILaserIntersectionData.h"
#include "framework/ui_framework/RefCounted.h"
#include "framework/ui_framework/RefPtr.h"
#include "shared/imaging/IImage.h"
#include "shared/system/Error.h"

#include <cstdint>

template <class T> class CPlanarRGBImage;

ORVELLE_DECLARE_ERROR(ILaserProcessorError, CError);

// The scan engine's entry to stripe detection: takes the scan's settings and its laser frames one
// after another, and hands out the intersection data of the sweep at its end. The stripe analyzer's
// own failures pass through as it raises them. One thread at a time.
class ORVELLE_API ILaserProcessor : public virtual IRefCounted
{
public:
    using CByteImage = CPlanarRGBImage<std::uint8_t>;

    // Prepares the analyzer for the next scan.
    virtual void Reset() = 0;
    // Takes only a float image (CBWfpImage).
    virtual void SetBackgroundImage(const CRefPtr<IImage<float>>& image) = 0;
    // A float image (CBWfpImage) or null, which drops the texture gain.
    virtual void SetTextureImage(const CRefPtr<IImage<float>>& image, bool makeCoefficients, bool smooth,
                                 std::uint32_t xDivisor, std::uint32_t yDivisor) = 0;
    virtual void SetScale(std::uint32_t scale) = 0;
    virtual void SetThresholdFactor(double factor) = 0;
    // Kept to refuse old callers: the analyzer raises "... is deprecated.".
    virtual void ProcessImage(const CRefPtr<IImage<float>>& image, std::int32_t panPosition, bool draw,
                              const CRefPtr<CByteImage>& target) = 0;
    // One 8-bit red frame (CPlanarRGBImage) exposed while the pan moved from start to end. Column
    // offset and span are those of the full sensor; imaging mode 1, 2 or 3 (and half resolution)
    // divide them for the frame's reduced columns.
    virtual void ProcessRedImage(const CRefPtr<IImage<std::uint8_t>>& image, std::int32_t startPosition,
                                 std::int32_t endPosition, std::int32_t columnOffset, std::int32_t columnSpan,
                                 bool halfResolution, std::uint8_t imagingMode, bool draw,
                                 const CRefPtr<CByteImage>& target) = 0;
    virtual void SetVerticalSmoothing(bool on) = 0;
    virtual void SetMode(std::uint32_t mode) = 0;
    virtual void SetStripeWidth(std::uint32_t width) = 0;
    virtual void SetSaturationMasking(bool on, std::uint32_t runLength) = 0;
    virtual void SetPanThreshold(std::int32_t threshold) = 0;
    virtual void SetExpectedLaserCount(std::uint32_t count) = 0;
    virtual void SetLowPassKernel(std::int32_t size, double sigma, bool skipChecks) = 0;
    // The intersection data of the sweep; null before its first plane.
    virtual CRefPtr<ILaserIntersectionData> GetData() = 0;
    virtual double GetSubPixelPosition(std::int32_t x, std::int32_t y) = 0;
    virtual void SetScanDirection(bool forward) = 0;
};
