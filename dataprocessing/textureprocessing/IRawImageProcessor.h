#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"
#include "framework/ui_framework/RefPtr.h"
#include "shared/system/Error.h"

#include <cstdint>

class CBWfpImage;
class IRawImageData;
template <class T> class CPlanarRGBImage;

// Raised by raw image processors around every failure of their filter or primitives.
ORVELLE_DECLARE_ERROR(IRawImageProcessorError, CError);

// Turns raw camera images into the images the laser pipeline works on, subtracts a background
// image and measures brightness. Every image operation hands the raw image to the demosaic filter
// first, so products are valid until the next call. One thread at a time.
class ORVELLE_API IRawImageProcessor : public virtual IRefCounted
{
public:
    using CByteImage = CPlanarRGBImage<std::uint8_t>;

    // out becomes the filter's own RGB image (shared, not a copy).
    virtual void GetRGBImage(CRefPtr<CByteImage>& out, const CRefPtr<IRawImageData>& raw, bool sharpen,
                             bool keep) = 0;
    // A negative channel gives the rotated raw frame 0, else that colour channel.
    virtual void GetFloatImage(CRefPtr<CBWfpImage>& out, const CRefPtr<IRawImageData>& raw,
                               std::int32_t channel) = 0;
    virtual void GetRGBAndFloatImages(const CRefPtr<IRawImageData>& raw, CRefPtr<CByteImage>& rgb,
                                      CRefPtr<CBWfpImage>& floatImage, std::int32_t channel) = 0;
    virtual void ResetFilter() = 0;
    // Lasts until the next image is handed to the filter.
    virtual void SetColorEncoding(std::int32_t encoding) = 0;
    virtual void SetDemosaicOptions(bool option1, bool option2, bool option3) = 0;
    virtual void GetRedFloatImage(const CRefPtr<IRawImageData>& raw, CRefPtr<CBWfpImage>& out) = 0;
    virtual void GetRedImage(const CRefPtr<IRawImageData>& raw, CRefPtr<CByteImage>& red) = 0;
    virtual void GetRGBAndRedImages(const CRefPtr<IRawImageData>& raw, CRefPtr<CByteImage>& rgb,
                                    CRefPtr<CByteImage>& red) = 0;
    virtual void GetRotatedFloatImage(const CRefPtr<IRawImageData>& raw, CRefPtr<CBWfpImage>& out) = 0;
    virtual void GetRawChannels(const CRefPtr<IRawImageData>& raw, CRefPtr<CByteImage>& planar) = 0;
    virtual void GetRGBAndRawChannels(const CRefPtr<IRawImageData>& raw, CRefPtr<CByteImage>& rgb,
                                      CRefPtr<CByteImage>& planar) = 0;
    // Mean grey level of the red frame (or of the image itself without colour frames); 0 for null.
    virtual double ComputeMean(const CRefPtr<IRawImageData>& raw) = 0;
    // The grey level below which the given fraction of the pixels lies, interpolated between
    // histogram bins; 0 for null or a fraction outside 0 … 1.
    virtual double ComputeLevelAtFraction(const CRefPtr<IRawImageData>& raw, double fraction) = 0;
    // minuend = max(0, minuend − subtrahend), frame by frame.
    virtual void SubtractImageInPlace(const CRefPtr<IRawImageData>& minuend,
                                      const CRefPtr<IRawImageData>& subtrahend) = 0;
    // out = a copy of minuend less subtrahend; both inputs stay as they are.
    virtual void SubtractImage(CRefPtr<IRawImageData>& out, const CRefPtr<IRawImageData>& minuend,
                               const CRefPtr<IRawImageData>& subtrahend) = 0;
};
