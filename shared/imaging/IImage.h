#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"

#include <cstdint>

// Colour ids of image planes.
enum EImageColorId : std::int32_t
{
    eColorIdBlue = 2,
    eColorIdGreen = 4,
    eColorIdRed = 7,
};

// Image type numbers, shared by in-memory images and image files.
enum EImageType : std::int32_t
{
    eImageTypeRGBPadded = 1, // three channels red, green, blue; rows padded to 4 bytes (BMP kind)
    eImageTypeBGR = 2,       // three channels blue, green, red (JPEG kind)
    eImageTypeBGRA = 3,      // four channels blue, green, red, alpha
    eImageTypePNG = 4,
    eImageTypePlanar16 = 5, // planar, 16 bits per channel
};

// Every picture of the scan engine, whatever its layout. Rows are addressed through a pitch in bytes;
// row 0 is the first row in memory. Images serve one thread at a time.
template <class T> class ORVELLE_API IImage : public virtual IRefCounted
{
public:
    // Resamples the image to a new size; true when done.
    virtual bool Resize(std::uint32_t width, std::uint32_t height, std::int32_t reserved) = 0;
    // Keeps only the given rectangle.
    virtual void CropInPlace(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) = 0;
    virtual std::uint32_t GetBitsPerChannel() const = 0;
    virtual std::uint32_t GetDataBits() const = 0;
    // Null when i is out of range.
    virtual T* GetPlane(std::uint32_t i) = 0;
    virtual const T* GetPlane(std::uint32_t i) const = 0;
    virtual T* GetBuffer() = 0;
    virtual const T* GetBuffer() const = 0;
    virtual void Update() = 0;
    virtual std::uint32_t GetHeight() const = 0;
    virtual std::uint32_t GetWidth() const = 0;
    virtual std::uint32_t GetImageSize() const = 0;
    virtual std::uint32_t GetPitch() const = 0;
    virtual std::uint32_t GetChannelCount() const = 0;
    // Per-pixel access for occasional use: no bounds check, the caller stays inside the image.
    virtual void GetPixel(std::uint32_t x, std::uint32_t y, T* out) const = 0;
    virtual void SetPixel(std::uint32_t x, std::uint32_t y, const T* in) = 0;
};
