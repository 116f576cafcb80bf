#include "shared/imaging/InterlacedImage.h"

#include "shared/imaging/IImageProcessingPrimitives.h"
#include "shared/imaging/ISignalProcessingPrimitives.h"
#include "shared/imaging/ImageAllocation.h"
#include "shared/imaging/InterlacedImageError.h"
#include "shared/imaging/RectangleT.h"
#include "shared/system/ValidatePointer.h"

#include <cstring>

using namespace imaging;

namespace
{
constexpr const char* kFile = "InterlacedImage";

// Bytes of a row of width pixels rounded up to a multiple of padding.
std::uint64_t RowBytes(std::uint32_t width, std::uint32_t channels, std::uint32_t padding)
{
    return (std::uint64_t{width} * channels + padding - 1) / padding * padding;
}

// A buffer of row x height bytes, or null (reported) when it cannot be had.
std::uint8_t* AllocateReported(std::uint64_t row, std::uint32_t height, const char* failure)
{
    std::uint8_t* buffer = AllocateRows(row, height);
    if (!buffer)
    {
        ReportAllocationFailure(kFile, __LINE__, failure,
                                static_cast<unsigned long long>(ByteCount(row, height)));
    }
    return buffer;
}
} // namespace

CInterlacedImage::~CInterlacedImage()
{
    ISignalProcessingPrimitives::Free(m_buffer);
}

void CInterlacedImage::CreateImage(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                                   std::uint32_t padding)
{
    try
    {
        if (padding == 0)
        {
            throw NewError<CInterlacedImageError>(nullptr, kFile, __LINE__,
                                                  "Assumption (uiPadding > 0) failed.");
        }
        ISignalProcessingPrimitives::Free(m_buffer);
        m_buffer = nullptr;
        m_width = width;
        m_height = height;
        m_channels = channels;
        m_padding = padding;
        const std::uint64_t row = RowBytes(width, channels, padding);
        m_pitch = m_rowStep = static_cast<std::uint32_t>(row);
        if (width == 0 || channels == 0 || height == 0)
        {
            return;
        }
        m_buffer =
            AllocateReported(row, height, "Could not allocate %llu bytes while creating interlaced image.");
        if (!m_buffer)
        {
            m_width = m_height = m_pitch = m_rowStep = 0;
            return;
        }
        std::memset(m_buffer, 0, static_cast<std::size_t>(row) * height);
    }
    catch (...)
    {
        throw WrapCurrentError<CInterlacedImageError>(
            kFile, __LINE__,
            FormatText(
                "Trying to create a new image with width %u, height %u, %u channels, and padding of %u.",
                width, height, channels, padding)
                .c_str());
    }
}

bool CInterlacedImage::Resize(std::uint32_t width, std::uint32_t height, std::int32_t)
{
    try
    {
        if (width == m_width && height == m_height)
        {
            return true;
        }
        if (width == 0 || height == 0)
        {
            throw NewError<CInterlacedImageError>(nullptr, kFile, __LINE__,
                                                  "Assumption ((uiWidth > 0) && (uiHeight > 0)) failed.");
        }
        if (m_channels != 3 && m_channels != 4)
        {
            throw NewError<CInterlacedImageError>(nullptr, kFile, __LINE__,
                                                  "%u channels not supported by resize.", m_channels);
        }
        const std::uint64_t row = RowBytes(width, m_channels, m_padding);
        TPrimitivesBuffer<std::uint8_t> buffer(
            AllocateReported(row, height, "Could not allocate %llu bytes while creating interlaced image."));
        if (!buffer)
        {
            return false;
        }
        const int oldWidth = static_cast<int>(m_width);
        const int oldHeight = static_cast<int>(m_height);
        IImageProcessingPrimitives::ResizeImage(
            m_buffer, oldWidth, oldHeight, static_cast<int>(m_pitch),
            SPrimitivesRect{0, 0, oldWidth, oldHeight}, buffer.get(), static_cast<int>(row),
            static_cast<int>(width), static_cast<int>(height), static_cast<double>(width) / oldWidth,
            static_cast<double>(height) / oldHeight, IImageProcessingPrimitives::kInterpolationCubic,
            static_cast<int>(m_channels));
        ISignalProcessingPrimitives::Free(m_buffer);
        m_buffer = buffer.release();
        m_width = width;
        m_height = height;
        m_pitch = m_rowStep = static_cast<std::uint32_t>(row);
        return true;
    }
    catch (...)
    {
        throw WrapCurrentError<CInterlacedImageError>(
            kFile, __LINE__, "Tried to resize image in method CInterlacedImage::Resize");
    }
}

void CInterlacedImage::CropInPlace(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t)
{
    throw NewError<CInterlacedImageError>(nullptr, kFile, __LINE__,
                                          "CInterlacedImage::CropInPlace not implemented");
}

CRefPtr<CInterlacedImage> CInterlacedImage::CloneImage() const
{
    try
    {
        CRefPtr<CInterlacedImage> clone(new CInterlacedImage());
        clone->CreateImage(m_width, m_height, m_channels, m_padding);
        if (m_buffer && clone->m_buffer)
        {
            std::memcpy(clone->m_buffer, m_buffer, std::size_t{m_pitch} * m_height);
        }
        return clone;
    }
    catch (...)
    {
        throw WrapCurrentError<CInterlacedImageError>(
            kFile, __LINE__, "Tried to create an image clone in method CInterlacedImage::CloneImage");
    }
}

void CInterlacedImage::PasteImage(const CInterlacedImage* source, const IRectangleT<int>* rectangle,
                                  bool useAlpha)
{
    try
    {
        VALIDATE_POINTER_VX_v2(source, 0);
        VALIDATE_POINTER_VX_v2(rectangle, 0);
        if (source->m_channels != m_channels)
        {
            throw NewError<CInterlacedImageError>(
                nullptr, kFile, __LINE__, "Cannot paste an image of %u channels into one of %u channels.",
                source->m_channels, m_channels);
        }
        CRefPtr<CInterlacedImage> clone = source->CloneImage();
        CRectangleT<int> destination(rectangle->GetLeft(), rectangle->GetTop(), rectangle->GetRight(),
                                     rectangle->GetBottom());
        CRectangleT<int> bounds;
        bounds.SetByPoint(eRectangleLeftTop, 0, 0, static_cast<int>(m_width), static_cast<int>(m_height));
        if (!destination.MoveInside(&bounds))
        {
            throw NewError<CInterlacedImageError>(nullptr, kFile, __LINE__,
                                                  "Destination rectangle is too big for image.");
        }
        const std::uint32_t width = static_cast<std::uint32_t>(destination.GetWidth());
        const std::uint32_t height = static_cast<std::uint32_t>(destination.GetHeight());
        if (!clone->Resize(width, height, 0))
        {
            return;
        }
        // The rectangle's y runs upward from the bottom edge of this image.
        std::uint8_t* target = m_buffer + std::size_t(m_height - destination.GetBottom()) * m_rowStep +
                               std::size_t(destination.GetLeft()) * m_channels;
        const std::size_t rowBytes = std::size_t{width} * m_channels;
        for (std::uint32_t y = 0; y < height; ++y, target += m_rowStep)
        {
            // The clone's rows lie its own pitch apart (padded rows included).
            const std::uint8_t* from = clone->m_buffer + std::size_t{y} * clone->m_pitch;
            if (!useAlpha || m_channels != 4)
            {
                std::memcpy(target, from, rowBytes);
                continue;
            }
            for (std::size_t x = 0; x < rowBytes; x += 4)
            {
                if (from[x + 3] != 0)
                {
                    std::memcpy(target + x, from + x, 4);
                }
            }
        }
    }
    catch (...)
    {
        throw WrapCurrentError<CInterlacedImageError>(
            kFile, __LINE__, "Tried to paste image in method CInterlacedImage::PasteImage");
    }
}

void CInterlacedImage::Flip(int axis, const char* context)
{
    try
    {
        if (!m_buffer)
        {
            throw NewError<CInterlacedImageError>(nullptr, kFile, __LINE__,
                                                  "Assumption (m_pMemory != NULL) failed.");
        }
        if (m_channels != 3 && m_channels != 4)
        {
            throw NewError<CInterlacedImageError>(nullptr, kFile, __LINE__, "# of channels %u not supported.",
                                                  m_channels);
        }
        IImageProcessingPrimitives::MirrorImage(m_buffer, static_cast<int>(m_pitch),
                                                static_cast<int>(m_width), static_cast<int>(m_height), axis,
                                                static_cast<int>(m_channels));
    }
    catch (...)
    {
        throw WrapCurrentError<CInterlacedImageError>(kFile, __LINE__, context);
    }
}

void CInterlacedImage::FlipVertical()
{
    Flip(IImageProcessingPrimitives::kAxisHorizontal,
         "Tried to flip an image in method CInterlacedImage::FlipVertical");
}

void CInterlacedImage::FlipHorizontal()
{
    Flip(IImageProcessingPrimitives::kAxisVertical,
         "Tried to flip an image in method CInterlacedImage::FlipHorizontal");
}

void CInterlacedImage::GetPixel(std::uint32_t x, std::uint32_t y, std::uint8_t* out) const
{
    std::memcpy(out, m_buffer + std::size_t{y} * m_rowStep + std::size_t{x} * m_channels, m_channels);
}

void CInterlacedImage::SetPixel(std::uint32_t x, std::uint32_t y, const std::uint8_t* in)
{
    std::memcpy(m_buffer + std::size_t{y} * m_rowStep + std::size_t{x} * m_channels, in, m_channels);
}
