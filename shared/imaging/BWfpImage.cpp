#include "shared/imaging/BWfpImage.h"

#include "framework/ui_framework/RefPtr.h"
#include "shared/imaging/BWfpImageError.h"
#include "shared/imaging/IImageProcessingPrimitives.h"
#include "shared/imaging/ISignalProcessingPrimitives.h"
#include "shared/imaging/ImageAllocation.h"
#include "shared/system/ValidatePointer.h"

#include <cstring>

using namespace imaging;

namespace
{
constexpr const char* kFile = "BWfpImage";
}

CBWfpImage::CBWfpImage(std::uint32_t width, std::uint32_t height, const float* fill)
{
    try
    {
        CreateImage(width, height, fill);
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CBWfpImageError>(kFile, __LINE__, "Constructing a CBWFpImage"));
    }
}

CBWfpImage::CBWfpImage(const CBWfpImage& other) : CRefCounted(), IImage<float>()
{
    try
    {
        try
        {
            CopyImage(&other);
        }
        catch (...)
        {
            throw WrapCurrentError<CBWfpImageError>(
                kFile, __LINE__,
                "Error copying float buffer in CBWfpImage::CBWfpImage(const CBWfpImage & img)");
        }
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CBWfpImageError>(kFile, __LINE__, "Constructing a CBWFpImage"));
    }
}

CBWfpImage::~CBWfpImage()
{
    FreeBuffer();
}

void CBWfpImage::FreeBuffer()
{
    ISignalProcessingPrimitives::Free(m_buffer);
    m_buffer = nullptr;
}

void CBWfpImage::CreateImage(std::uint32_t width, std::uint32_t height, const float* fill)
{
    try
    {
        FreeBuffer();
        m_width = m_height = m_pitch = 0;
        const std::uint64_t pixels = std::uint64_t{width} * height;
        if (pixels == 0)
        {
            return;
        }
        m_buffer = pixels <= ISignalProcessingPrimitives::kMaxBufferBytes / sizeof(float)
                       ? ISignalProcessingPrimitives::Malloc<float>(pixels)
                       : nullptr;
        if (!m_buffer)
        {
            ReportAllocationFailure(kFile, __LINE__,
                                    "Could not allocate %llu bytes while creating Black and White image.",
                                    static_cast<unsigned long long>(pixels * sizeof(float)));
            return;
        }
        m_width = width;
        m_height = height;
        m_pitch = width * 4;
        if (fill)
        {
            IImageProcessingPrimitives::SetImage(*fill, m_buffer, static_cast<int>(m_pitch),
                                                 static_cast<int>(width), static_cast<int>(height));
        }
    }
    catch (...)
    {
        throw WrapCurrentError<CBWfpImageError>(
            kFile, __LINE__, "Allocating memory for Black and White image in CBWfpImage::CreateImage().");
    }
}

void CBWfpImage::Crop(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height, bool tight)
{
    try
    {
        if (!m_buffer)
        {
            return;
        }
        if (std::uint64_t{m_width} < std::uint64_t{x} + width ||
            std::uint64_t{m_height} < std::uint64_t{y} + height)
        {
            throw NewError<CBWfpImageError>(nullptr, kFile, __LINE__, "Error: Crop size out of bounderies.");
        }
        int step = 0;
        TPrimitivesBuffer<float> buffer;
        try
        {
            buffer.reset(IImageProcessingPrimitives::Malloc<float>(static_cast<int>(width),
                                                                   static_cast<int>(height), &step));
            if (!buffer)
            {
                throw NewError<CBWfpImageError>(nullptr, kFile, __LINE__,
                                                "Error: Not enough memory during image crop operation.");
            }
        }
        catch (...)
        {
            throw WrapCurrentError<CBWfpImageError>(
                kFile, __LINE__,
                FormatText("Allocating image buffer (%u x %u) in CBWfpImage::Crop()", width, height).c_str());
        }
        if (tight)
        {
            step = static_cast<int>(width * 4);
        }
        try
        {
            IImageProcessingPrimitives::CopyImage(m_buffer + x + std::size_t{y} * (m_pitch / 4),
                                                  static_cast<int>(m_pitch), buffer.get(), step,
                                                  static_cast<int>(width), static_cast<int>(height));
        }
        catch (...)
        {
            throw WrapCurrentError<CBWfpImageError>(kFile, __LINE__,
                                                    "Copying image data in CBWfpImage::Crop()");
        }
        FreeBuffer();
        m_buffer = buffer.release();
        m_pitch = static_cast<std::uint32_t>(step);
        m_width = width;
        m_height = height;
    }
    catch (...)
    {
        throw WrapCurrentError<CBWfpImageError>(kFile, __LINE__, "Executing CBWfpImage::Crop()");
    }
}

void CBWfpImage::CropInPlace(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height)
{
    Crop(x, y, width, height, false);
}

void CBWfpImage::ResizeInto(CBWfpImage* target, std::uint32_t srcX, std::uint32_t srcY,
                            std::uint32_t srcWidth, std::uint32_t srcHeight, std::uint32_t dstX,
                            std::uint32_t dstY, std::uint32_t dstWidth, std::uint32_t dstHeight,
                            int interpolation)
{
    try
    {
        VALIDATE_POINTER_VX_v2(target, 1);
        const auto fits = [](std::uint32_t size, std::uint32_t start, std::uint32_t extent)
        { return extent > 0 && std::uint64_t{size} >= std::uint64_t{start} + extent; };
        if (!fits(target->m_width, dstX, dstWidth) || !fits(target->m_height, dstY, dstHeight) ||
            !fits(m_width, srcX, srcWidth) || !fits(m_height, srcY, srcHeight))
        {
            throw NewError<CBWfpImageError>(nullptr, kFile, __LINE__, "Resize limits out of bounds");
        }
        try
        {
            float* origin = target->m_buffer
                                ? target->m_buffer + dstX + std::size_t{dstY} * (target->m_pitch / 4)
                                : nullptr;
            IImageProcessingPrimitives::ResizeImage(
                m_buffer, static_cast<int>(m_width), static_cast<int>(m_height), static_cast<int>(m_pitch),
                SPrimitivesRect{static_cast<int>(srcX), static_cast<int>(srcY), static_cast<int>(srcWidth),
                                static_cast<int>(srcHeight)},
                origin, static_cast<int>(target->m_pitch), static_cast<int>(dstWidth),
                static_cast<int>(dstHeight), static_cast<double>(dstWidth) / srcWidth,
                static_cast<double>(dstHeight) / srcHeight, interpolation);
        }
        catch (...)
        {
            throw WrapCurrentError<CBWfpImageError>(kFile, __LINE__, "Calling IPP::ResizeImage()");
        }
    }
    catch (...)
    {
        throw WrapCurrentError<CBWfpImageError>(kFile, __LINE__, "Executing CBWfpImage::Resize()");
    }
}

bool CBWfpImage::Resize(std::uint32_t width, std::uint32_t height, std::int32_t reserved)
{
    if (reserved != 0)
    {
        return false;
    }
    CRefPtr<CBWfpImage> resized(new CBWfpImage(width, height));
    if (!resized->m_buffer)
    {
        // The allocation failure has been reported.
        return false;
    }
    ResizeInto(resized.Get(), 0, 0, m_width, m_height, 0, 0, width, height,
               IImageProcessingPrimitives::kInterpolationCubic);
    CopyImage(resized.Get());
    return true;
}

void CBWfpImage::CopyFrom(const CBWfpImage* source, const CBWfpImageRoi* roi)
{
    try
    {
        if (!m_buffer)
        {
            throw NewError<CBWfpImageError>(nullptr, kFile, __LINE__,
                                            "Empty destination (this) image in CBWfpImage::CopyFrom().");
        }
        ThrowIfNull(source ? source->m_buffer : nullptr);
        if (source == this)
        {
            throw NewError<CBWfpImageError>(nullptr, kFile, __LINE__,
                                            "Cannot operate on same image in CBWfpImage::CopyFrom().");
        }
        const CBWfpImageRoi whole{0, 0, m_width, m_height};
        const CBWfpImageRoi& r = roi ? *roi : whole;
        if (r.height > m_height)
        {
            throw NewError<CBWfpImageError>(
                nullptr, kFile, __LINE__,
                "ROI height too large for destination image in CBWfpImage::CopyFrom().");
        }
        if (r.width > m_width)
        {
            throw NewError<CBWfpImageError>(
                nullptr, kFile, __LINE__,
                "ROI width too large for destination image in CBWfpImage::CopyFrom().");
        }
        // Reading past the source would copy memory that is not the image's.
        if (std::uint64_t{r.x} + r.width > source->m_width ||
            std::uint64_t{r.y} + r.height > source->m_height)
        {
            throw NewError<CBWfpImageError>(nullptr, kFile, __LINE__,
                                            "ROI outside the source image in CBWfpImage::CopyFrom().");
        }
        IImageProcessingPrimitives::CopyImage(
            source->m_buffer + r.x + std::size_t{r.y} * (source->m_pitch / 4),
            static_cast<int>(source->m_pitch), m_buffer, static_cast<int>(m_pitch), static_cast<int>(r.width),
            static_cast<int>(r.height));
    }
    catch (...)
    {
        throw WrapCurrentError<CBWfpImageError>(kFile, __LINE__, "Executing CBWfpImage::CopyFrom");
    }
}

void CBWfpImage::CopyImage(const CBWfpImage* source)
{
    ThrowIfNull(source);
    if (source == this)
    {
        return;
    }
    CreateImage(source->m_width, source->m_height);
    ThrowIfNull(m_buffer);
    ThrowIfNull(source->m_buffer);
    IImageProcessingPrimitives::CopyImage(source->m_buffer, static_cast<int>(source->m_pitch), m_buffer,
                                          static_cast<int>(m_pitch), static_cast<int>(m_width),
                                          static_cast<int>(m_height));
    std::memcpy(m_auxiliary, source->m_auxiliary, sizeof(m_auxiliary));
}

void CBWfpImage::GetPixel(std::uint32_t x, std::uint32_t y, float* out) const
{
    // Rows lie a pitch apart; after a crop that need not be the width.
    *out = m_buffer[x + std::size_t{y} * (m_pitch / 4)];
}

void CBWfpImage::SetPixel(std::uint32_t x, std::uint32_t y, const float* in)
{
    m_buffer[x + std::size_t{y} * (m_pitch / 4)] = *in;
}
