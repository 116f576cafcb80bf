#pragma once

#include "framework/ui_framework/RefPtr.h"
#include "shared/imaging/IImage.h"

#include <cstdint>
#include <memory>

// One buffer ("plane") per channel, or one plane of interleaved channels: raw camera frames,
// demosaiced colour images and laser work images. Instances for std::uint8_t, std::int16_t,
// std::uint16_t and float. Raises plain CError. Buffer allocation failures are handled at once under
// "Performance.Ram.Critical" (severity 1) and leave the image empty.
template <class T> class ORVELLE_API CPlanarRGBImage : public virtual CRefCounted, public IImage<T>
{
public:
    explicit CPlanarRGBImage(std::uint32_t planeCount);
    // Creates the planes at once (CreateImage); a failure is logged and leaves the image empty.
    CPlanarRGBImage(std::uint32_t planeCount, std::uint32_t width, std::uint32_t height);
    ~CPlanarRGBImage() override;

    // Replaces the planes with width x height elements each (pitch = width x sizeof(T)); with fill,
    // every element is set to *fill.
    void CreateImage(std::uint32_t width, std::uint32_t height, const T* fill = nullptr);
    // As CreateImage with every row padded to a multiple of 4 bytes.
    void CreatePaddedImage(std::uint32_t width, std::uint32_t height, const T* fill = nullptr);
    // Frees every plane; sizes 0, flags cleared.
    void DestroyImage();
    // Frees the planes from index n on; the plane count becomes n, nothing else changes.
    void ReleasePlanesFrom(std::uint32_t n);
    // Sets the row length x height elements of every plane; padding untouched.
    void SetImageToValue(T value);
    // A new image holding the rectangle; null for an empty image.
    CRefPtr<CPlanarRGBImage<T>> Crop(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                     std::uint32_t height, bool padded) const;
    // Becomes a copy of source; stays empty for a null or interlaced source.
    void CopyFrom(const CPlanarRGBImage<T>* source);

    // IImage
    // Only an 8-bit image of one plane with 3 interleaved channels is resampled (cubic; rows padded to
    // 4 bytes afterwards); other images answer false, wider interlaced ones raise "Can resize only 8
    // bit images". False also when the new buffer cannot be allocated.
    bool Resize(std::uint32_t width, std::uint32_t height, std::int32_t reserved) override;
    void CropInPlace(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) override;
    std::uint32_t GetBitsPerChannel() const override;
    std::uint32_t GetDataBits() const override;
    T* GetPlane(std::uint32_t i) override;
    const T* GetPlane(std::uint32_t i) const override;
    T* GetBuffer() override;
    const T* GetBuffer() const override;
    void Update() override {}
    std::uint32_t GetHeight() const override { return m_height; }
    std::uint32_t GetWidth() const override;
    std::uint32_t GetImageSize() const override { return m_pitch * m_height; }
    std::uint32_t GetPitch() const override { return m_pitch; }
    std::uint32_t GetChannelCount() const override { return m_planeCount; }
    void GetPixel(std::uint32_t x, std::uint32_t y, T* out) const override;
    void SetPixel(std::uint32_t x, std::uint32_t y, const T* in) override;

    // Null when no plane carries the id.
    virtual T* GetPlaneByColorId(std::int32_t id);
    virtual const T* GetPlaneByColorId(std::int32_t id) const;
    // Null before the planes are created.
    virtual T** GetPlanes();
    virtual const T* const* GetPlanes() const;
    virtual bool IsPadded() const { return m_padded; }
    virtual bool IsInterlaced() const { return m_interlaced; }
    // When set, plane 0 holds channels interleaved values per pixel (channels must not be 0).
    virtual void SetInterlaced(bool interlaced, std::uint32_t channels);
    virtual std::int32_t GetReservedValue() const { return -1; }
    // The raw planar dump: int32 plane count, row length, height, then each plane's first
    // row length x height elements, little-endian. Returns 1, or -1 when the file cannot be written;
    // an earlier file at path is kept whole until the new one is complete.
    virtual std::int32_t WriteRawFile(const char* path) const;
    // Returns i; an i out of range changes nothing.
    virtual std::uint32_t SetPlaneColorId(std::uint32_t i, std::int32_t id);
    // 0 for an i out of range.
    virtual std::int32_t GetPlaneColorId(std::uint32_t i) const;
    // The first plane index with the id; -1 when none or when there are no planes.
    virtual std::int32_t FindPlaneByColorId(std::int32_t id) const;

private:
    void CreatePlanes(std::uint32_t width, std::uint32_t height, std::uint32_t rowElements, bool padded);

    std::uint32_t m_rowLength = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_pitch = 0;
    std::uint32_t m_planeCount = 0;
    std::unique_ptr<T*[]> m_planes;
    bool m_padded = false;
    bool m_interlaced = false;
    std::uint32_t m_channels = 0;
    std::unique_ptr<std::int32_t[]> m_colorIds;
};

extern template class CPlanarRGBImage<std::uint8_t>;
extern template class CPlanarRGBImage<std::int16_t>;
extern template class CPlanarRGBImage<std::uint16_t>;
extern template class CPlanarRGBImage<float>;
