#pragma once

#include "shared/imaging/IImage.h"

#include <cstdint>

// A rectangle of a float image; a default one covers the whole destination of CopyFrom.
struct CBWfpImageRoi
{
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// One plane of 32-bit floats (a black-and-white floating-point image). Raises CBWfpImageError.
class ORVELLE_API CBWfpImage : public virtual CRefCounted, public IImage<float>
{
public:
    CBWfpImage() = default;
    // Calls CreateImage; a failure is logged and leaves the image as far as it got.
    CBWfpImage(std::uint32_t width, std::uint32_t height, const float* fill = nullptr);
    // Calls CopyImage; a failure is logged.
    CBWfpImage(const CBWfpImage& other);
    CBWfpImage& operator=(const CBWfpImage&) = delete;
    ~CBWfpImage() override;

    // width x height floats, pitch = width x 4; with fill, every pixel is set to *fill.
    void CreateImage(std::uint32_t width, std::uint32_t height, const float* fill = nullptr);
    // Keeps the rectangle; with tight the new rows are width x 4 bytes apart. Nothing for an empty image.
    void Crop(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height, bool tight);
    // Resamples the source rectangle of this image into the destination rectangle of target.
    void ResizeInto(CBWfpImage* target, std::uint32_t srcX, std::uint32_t srcY, std::uint32_t srcWidth,
                    std::uint32_t srcHeight, std::uint32_t dstX, std::uint32_t dstY, std::uint32_t dstWidth,
                    std::uint32_t dstHeight, int interpolation);
    // Copies the roi of source (whole image by default) to the top-left corner of this image.
    void CopyFrom(const CBWfpImage* source, const CBWfpImageRoi* roi = nullptr);
    // Becomes a copy of source.
    void CopyImage(const CBWfpImage* source);
    virtual std::int32_t GetReservedValue() { return -1; }
    virtual std::int32_t GetReservedValue() const { return -1; }

    // IImage
    // Cubic resampling; false when reserved is not 0.
    bool Resize(std::uint32_t width, std::uint32_t height, std::int32_t reserved) override;
    void CropInPlace(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) override;
    std::uint32_t GetBitsPerChannel() const override { return 32; }
    std::uint32_t GetDataBits() const override { return 32; }
    float* GetPlane(std::uint32_t i) override { return i == 0 ? m_buffer : nullptr; }
    const float* GetPlane(std::uint32_t i) const override { return i == 0 ? m_buffer : nullptr; }
    float* GetBuffer() override { return m_buffer; }
    const float* GetBuffer() const override { return m_buffer; }
    void Update() override {}
    std::uint32_t GetHeight() const override { return m_height; }
    std::uint32_t GetWidth() const override { return m_width; }
    // Pixels, not bytes.
    std::uint32_t GetImageSize() const override { return m_width * m_height; }
    std::uint32_t GetPitch() const override { return m_pitch; }
    std::uint32_t GetChannelCount() const override { return 1; }
    // Element x + y x width (the width, not the pitch).
    void GetPixel(std::uint32_t x, std::uint32_t y, float* out) const override;
    void SetPixel(std::uint32_t x, std::uint32_t y, const float* in) override;

private:
    void FreeBuffer();

    float* m_buffer = nullptr;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_pitch = 0;
    // Carried over by CopyImage for the callers that keep values with the image.
    std::int32_t m_auxiliary[4] = {};
};
