#pragma once

#include "framework/ui_framework/RefPtr.h"
#include "shared/imaging/IImage.h"
#include "shared/imaging/IRectangleT.h"

#include <cstdint>

// One buffer of interleaved 8-bit channels (3 or 4 per pixel) for display and image files. Raises
// CInterlacedImageError; buffer allocation failures are handled at once under
// "Performance.Ram.Critical" (severity 1).
class ORVELLE_API CInterlacedImage : public virtual CRefCounted, public IImage<std::uint8_t>
{
public:
    CInterlacedImage() = default;
    ~CInterlacedImage() override;

    // Rows of width x channels bytes rounded up to a multiple of padding; the buffer is zeroed. On an
    // allocation failure the image is left empty.
    void CreateImage(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                     std::uint32_t padding);
    // A new image of the same size, channels and padding holding a copy of the pixels.
    virtual CRefPtr<CInterlacedImage> CloneImage() const;
    // Pastes source, resized to the rectangle, at the rectangle; the rectangle's y runs upward from
    // the bottom edge. With useAlpha (4 channels), pixels whose alpha is 0 are not pasted.
    virtual void PasteImage(const CInterlacedImage* source, const IRectangleT<int>* rectangle, bool useAlpha);
    // Row order reversed.
    virtual void FlipVertical();
    // Pixel order within each row reversed.
    virtual void FlipHorizontal();

    std::uint32_t GetPadding() const { return m_padding; }

    // IImage
    // Cubic resampling to the new size (3 or 4 channels); false when the buffer cannot be allocated.
    bool Resize(std::uint32_t width, std::uint32_t height, std::int32_t reserved) override;
    // Always fails.
    void CropInPlace(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) override;
    std::uint32_t GetBitsPerChannel() const override { return 8; }
    std::uint32_t GetDataBits() const override { return 1; }
    std::uint8_t* GetPlane(std::uint32_t i) override { return i == 0 ? m_buffer : nullptr; }
    const std::uint8_t* GetPlane(std::uint32_t i) const override { return i == 0 ? m_buffer : nullptr; }
    std::uint8_t* GetBuffer() override { return m_buffer; }
    const std::uint8_t* GetBuffer() const override { return m_buffer; }
    void Update() override {}
    std::uint32_t GetHeight() const override { return m_height; }
    std::uint32_t GetWidth() const override { return m_width; }
    std::uint32_t GetImageSize() const override { return m_pitch * m_height; }
    std::uint32_t GetPitch() const override { return m_pitch; }
    std::uint32_t GetChannelCount() const override { return m_channels; }
    void GetPixel(std::uint32_t x, std::uint32_t y, std::uint8_t* out) const override;
    void SetPixel(std::uint32_t x, std::uint32_t y, const std::uint8_t* in) override;

private:
    void Flip(int axis, const char* context);

    std::uint8_t* m_buffer = nullptr;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_channels = 0;
    std::uint32_t m_padding = 1;
    std::uint32_t m_pitch = 0;
    std::uint32_t m_rowStep = 0;
};
