#pragma once

#include "shared/imaging/IImageRenderer.h"
#include "shared/imaging/PlanarRGBImage.h"

#include <cstdint>
#include <memory>
#include <vector>

// The renderer of texture images. It keeps a 16-bit working image (and, for blending, the working
// image as it was before the matrix) between calls, so that images of one size reuse them; it has
// no lock and serves one thread at a time.
class ORVELLE_API CImageRenderer : public virtual CRefCounted, public IImageRenderer
{
public:
    CImageRenderer();
    ~CImageRenderer() override;

    void Reset() override;
    void SetImager(std::int32_t imager) override;
    CRefPtr<IImage<std::uint8_t>> RenderCopy(const CRefPtr<IImage<std::uint8_t>>& input,
                                             std::int32_t colourSpace, bool stretch, bool gamma) override;
    void RenderInPlace(const CRefPtr<IImage<std::uint8_t>>& image, std::int32_t colourSpace, bool stretch,
                       bool gamma, std::uint8_t blendHigh, std::uint8_t blendLow) override;
    void ApplyGamma16(const CRefPtr<IImage<std::uint16_t>>& image, std::int32_t curve) override;
    void ApplyGamma8(const CRefPtr<IImage<std::uint8_t>>& image, std::int32_t curve) override;
    void SetDepth(double depth) override;

protected:
    using CWorkingImage = CPlanarRGBImage<std::uint16_t>;

    // Applies the imager's matrix or twist to a 16-bit image in place.
    void ApplyRenderMatrix(CWorkingImage& image);
    // Pulls rendered pixels whose mean lies below high back towards their unrendered values.
    void BlendUnrendered(CWorkingImage* rendered, const CWorkingImage* unrendered, std::uint8_t high,
                         std::uint8_t low) const;

    // Null before the first in-place render and after Reset.
    const CWorkingImage* GetWorkingImage() const { return m_workingImage.Get(); }

private:
    void PrepareWorkingImage(std::uint32_t width, std::uint32_t height, bool padded, std::uint32_t planes);
    CRefPtr<CWorkingImage> MakeWorkingImage(std::uint32_t planes) const;
    void FillWorkingImage(const std::vector<std::uint8_t*>& planes, std::uint32_t pitch, bool stretch);
    void PrepareUnrenderedCopy();
    void MultiplyAllPlanes(CWorkingImage& image) const;
    // The twist for three-plane images of the current imager, its offsets in 8-bit or 16-bit units.
    void SelectTwist(bool eightBit, float (&twist)[3][4]) const;
    template <class T>
    void ApplyToneTable(CPlanarRGBImage<T>& image, std::unique_ptr<T[]>& table, std::int32_t& tableCurve,
                        std::int32_t curve);

    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    bool m_padded = false;
    CRefPtr<CWorkingImage> m_workingImage;
    CRefPtr<CWorkingImage> m_unrenderedCopy;
    std::unique_ptr<std::uint8_t[]> m_toneTable8;
    std::unique_ptr<std::uint16_t[]> m_toneTable16;
    std::int32_t m_toneTable8Curve = 1;
    std::int32_t m_toneTable16Curve = 1;
    std::int32_t m_imager = 0;
    std::vector<float> m_matrix;
    std::uint32_t m_inputs = 0;
    std::uint32_t m_outputs = 0;
    std::vector<std::int32_t> m_colourOrder;
    std::uint32_t m_requiredPlanes = 0;
    std::uint32_t m_outputPlanes = 3;
    double m_depth = 7.0;
};
