#pragma once

#include "dataprocessing/textureprocessing/DemosaicFilter.h"
#include "dataprocessing/textureprocessing/IRawImageProcessor.h"

#include <cstdint>

ORVELLE_DECLARE_ERROR(CRawImageProcessorError, IRawImageProcessorError);

// The scan engine's raw image processor: drives its demosaic filter (rotated by −90 degrees) and
// adds background subtraction, brightness statistics and a second-pass colour interpolation.
class ORVELLE_API CRawImageProcessor : public virtual CRefCounted, public IRawImageProcessor
{
public:
    CRawImageProcessor();
    ~CRawImageProcessor() override;

    void GetRGBImage(CRefPtr<CByteImage>& out, const CRefPtr<IRawImageData>& raw, bool sharpen,
                     bool keep) override;
    void GetFloatImage(CRefPtr<CBWfpImage>& out, const CRefPtr<IRawImageData>& raw,
                       std::int32_t channel) override;
    void GetRGBAndFloatImages(const CRefPtr<IRawImageData>& raw, CRefPtr<CByteImage>& rgb,
                              CRefPtr<CBWfpImage>& floatImage, std::int32_t channel) override;
    void ResetFilter() override;
    void SetColorEncoding(std::int32_t encoding) override;
    void SetDemosaicOptions(bool option1, bool option2, bool option3) override;
    void GetRedFloatImage(const CRefPtr<IRawImageData>& raw, CRefPtr<CBWfpImage>& out) override;
    void GetRedImage(const CRefPtr<IRawImageData>& raw, CRefPtr<CByteImage>& red) override;
    void GetRGBAndRedImages(const CRefPtr<IRawImageData>& raw, CRefPtr<CByteImage>& rgb,
                            CRefPtr<CByteImage>& red) override;
    void GetRotatedFloatImage(const CRefPtr<IRawImageData>& raw, CRefPtr<CBWfpImage>& out) override;
    void GetRawChannels(const CRefPtr<IRawImageData>& raw, CRefPtr<CByteImage>& planar) override;
    void GetRGBAndRawChannels(const CRefPtr<IRawImageData>& raw, CRefPtr<CByteImage>& rgb,
                              CRefPtr<CByteImage>& planar) override;
    double ComputeMean(const CRefPtr<IRawImageData>& raw) override;
    double ComputeLevelAtFraction(const CRefPtr<IRawImageData>& raw, double fraction) override;
    void SubtractImageInPlace(const CRefPtr<IRawImageData>& minuend,
                              const CRefPtr<IRawImageData>& subtrahend) override;
    void SubtractImage(CRefPtr<IRawImageData>& out, const CRefPtr<IRawImageData>& minuend,
                       const CRefPtr<IRawImageData>& subtrahend) override;

    // The RGB image (sharpened) with its colours interpolated once more from their own samples;
    // an RGB image of fewer than three planes is handed out as it is.
    void GetInterpolatedRGBImage(CRefPtr<CByteImage>& out, const CRefPtr<IRawImageData>& raw);
    std::int32_t GetColorEncoding();

private:
    CDemosaicFilter m_filter;
};
