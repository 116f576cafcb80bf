#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"
#include "framework/ui_framework/RefPtr.h"
#include "shared/imaging/IImage.h"

#include <cstdint>

// Turns the colour planes an imager delivers into display-ready 8-bit red, green and blue planes:
// contrast stretch, the imager's colour matrix, blending of dark pixels and a tone curve.
// Colour space 0 renders without matrix, 1 with it; the same number picks the tone curve
// (1 sRGB, 4 square root with a linear toe for 16-bit images, anything else a 2.2 gamma).
class ORVELLE_API IImageRenderer : public virtual IRefCounted
{
public:
    // Drops the working image, so that the next in-place render makes a new one.
    virtual void Reset() = 0;
    // 0 for the three-channel imager, 1 for the seven-channel one.
    virtual void SetImager(std::int32_t imager) = 0;
    // Renders planes 0 to 2 of the input into a new three-plane image; the input is not changed.
    virtual CRefPtr<IImage<std::uint8_t>> RenderCopy(const CRefPtr<IImage<std::uint8_t>>& input,
                                                     std::int32_t colourSpace, bool stretch, bool gamma) = 0;
    // Renders the image in place; a blend high of 0 means no blending.
    virtual void RenderInPlace(const CRefPtr<IImage<std::uint8_t>>& image, std::int32_t colourSpace,
                               bool stretch, bool gamma, std::uint8_t blendHigh, std::uint8_t blendLow) = 0;
    virtual void ApplyGamma16(const CRefPtr<IImage<std::uint16_t>>& image, std::int32_t curve) = 0;
    virtual void ApplyGamma8(const CRefPtr<IImage<std::uint8_t>>& image, std::int32_t curve) = 0;
    // The working depth of the calibration in use, in inches: picks the imager's near or far twist.
    virtual void SetDepth(double depth) = 0;
};
