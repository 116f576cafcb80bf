#include "shared/imaging/PlanarRGBImage.h"

#include "shared/imaging/IImageProcessingPrimitives.h"
#include "shared/imaging/ISignalProcessingPrimitives.h"
#include "shared/imaging/ImageAllocation.h"
#include "shared/platform/NativePath.h"
#include "shared/platform/ReplacementFile.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <unistd.h>

using namespace imaging;

namespace
{
constexpr const char* kFile = "PlanarRGBImage";

// The raw dump writes the planes as they lie in memory.
static_assert(std::endian::native == std::endian::little);

bool WriteAll(int descriptor, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0)
    {
        const ssize_t written = ::write(descriptor, bytes, size);
        if (written < 0 && errno == EINTR)
        {
            continue;
        }
        if (written <= 0)
        {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void PutInt32(std::uint8_t* out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}
} // namespace

template <class T>
CPlanarRGBImage<T>::CPlanarRGBImage(std::uint32_t planeCount)
    : m_planeCount(planeCount), m_channels(planeCount)
{
}

template <class T>
CPlanarRGBImage<T>::CPlanarRGBImage(std::uint32_t planeCount, std::uint32_t width, std::uint32_t height)
    : m_planeCount(planeCount), m_channels(planeCount)
{
    try
    {
        CreateImage(width, height);
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CError>(kFile, __LINE__, "Constructing a CPlanarRGBImage"));
    }
}

template <class T> CPlanarRGBImage<T>::~CPlanarRGBImage()
{
    DestroyImage();
}

template <class T>
void CPlanarRGBImage<T>::CreatePlanes(std::uint32_t width, std::uint32_t height, std::uint32_t rowElements,
                                      bool padded)
{
    m_planes = std::make_unique<T*[]>(m_planeCount);
    m_colorIds = std::make_unique<std::int32_t[]>(m_planeCount);
    if (m_planeCount >= 3)
    {
        m_colorIds[0] = eColorIdRed;
        m_colorIds[1] = eColorIdGreen;
        m_colorIds[2] = eColorIdBlue;
    }
    m_rowLength = width;
    m_height = height;
    m_padded = padded;
    const std::size_t elements = std::size_t{rowElements} * height;
    if (elements == 0)
    {
        return;
    }
    // A plane beyond the allocator's limit fails like a plane the memory cannot hold.
    if (elements > ISignalProcessingPrimitives::kMaxBufferBytes / sizeof(T) ||
        std::size_t{rowElements} * sizeof(T) > 0xFFFFFFFFu)
    {
        ReportAllocationFailure(
            kFile, __LINE__,
            padded ? "Could not allocate %zu bytes while creating padded Planar Image (plane %d/%d)."
                   : "Could not allocate %zu bytes while creating Planar Image (plane %d/%d).",
            elements * sizeof(T), 1, static_cast<int>(m_planeCount));
        DestroyImage();
        return;
    }
    m_pitch = rowElements * static_cast<std::uint32_t>(sizeof(T));
    for (std::uint32_t i = 0; i < m_planeCount; ++i)
    {
        m_planes[i] = ISignalProcessingPrimitives::Malloc<T>(elements);
        if (!m_planes[i])
        {
            ReportAllocationFailure(
                kFile, __LINE__,
                padded ? "Could not allocate %zu bytes while creating padded Planar Image (plane %d/%d)."
                       : "Could not allocate %zu bytes while creating Planar Image (plane %d/%d).",
                elements * sizeof(T), static_cast<int>(i + 1), static_cast<int>(m_planeCount));
            DestroyImage();
            return;
        }
    }
}

template <class T>
void CPlanarRGBImage<T>::CreateImage(std::uint32_t width, std::uint32_t height, const T* fill)
{
    try
    {
        DestroyImage();
        CreatePlanes(width, height, width, false);
        if (fill && m_planes)
        {
            SetImageToValue(*fill);
        }
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(kFile, __LINE__,
                                       "Allocating memory for image in CreateImage::CreateImage().");
    }
}

template <class T>
void CPlanarRGBImage<T>::CreatePaddedImage(std::uint32_t width, std::uint32_t height, const T* fill)
{
    try
    {
        // The old planes go first: replacing only the arrays would lose them.
        DestroyImage();
        // The row's byte length rounded up to a multiple of 4, used as the element count of a row.
        const std::uint64_t rowBytes = (std::uint64_t{width} * sizeof(T) * 8 + 31) / 32 * 4;
        CreatePlanes(width, height,
                     static_cast<std::uint32_t>(std::min<std::uint64_t>(rowBytes, 0xFFFFFFFFu)), true);
        if (fill && m_planes)
        {
            SetImageToValue(*fill);
        }
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(
            kFile, __LINE__, "Allocating memory for Black and White image in CreateImage::CreateImage().");
    }
}

template <class T> void CPlanarRGBImage<T>::DestroyImage()
{
    if (m_planes)
    {
        for (std::uint32_t i = 0; i < m_planeCount; ++i)
        {
            ISignalProcessingPrimitives::Free(m_planes[i]);
        }
    }
    m_planes.reset();
    m_colorIds.reset();
    m_rowLength = 0;
    m_height = 0;
    m_pitch = 0;
    m_padded = false;
    m_interlaced = false;
    m_channels = m_planeCount;
}

template <class T> void CPlanarRGBImage<T>::ReleasePlanesFrom(std::uint32_t n)
{
    // A larger n would claim planes the arrays do not hold.
    if (n >= m_planeCount)
    {
        return;
    }
    if (m_planes)
    {
        for (std::uint32_t i = n; i < m_planeCount; ++i)
        {
            ISignalProcessingPrimitives::Free(m_planes[i]);
            m_planes[i] = nullptr;
        }
    }
    m_planeCount = n;
}

template <class T> void CPlanarRGBImage<T>::SetImageToValue(T value)
{
    try
    {
        if (m_rowLength == 0 || m_height == 0)
        {
            return;
        }
        if (!m_planes)
        {
            throw NewError<CError>(nullptr, kFile, __LINE__, "Empty (NULL) planes in Planar Image.");
        }
        const std::uint32_t rowElements = m_pitch / sizeof(T);
        for (std::uint32_t i = 0; i < m_planeCount; ++i)
        {
            if (!m_planes[i])
            {
                throw NewError<CError>(nullptr, kFile, __LINE__, "Empty (NULL) Image Plane %u", i);
            }
            if (rowElements == m_rowLength)
            {
                ISignalProcessingPrimitives::SetArray(value, m_planes[i],
                                                      static_cast<int>(m_rowLength * m_height));
                continue;
            }
            // Padded rows: the row length of every row, the padding untouched.
            for (std::uint32_t y = 0; y < m_height; ++y)
            {
                ISignalProcessingPrimitives::SetArray(value, m_planes[i] + std::size_t{y} * rowElements,
                                                      static_cast<int>(m_rowLength));
            }
        }
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(kFile, __LINE__, "error setting image to value");
    }
}

template <class T>
CRefPtr<CPlanarRGBImage<T>> CPlanarRGBImage<T>::Crop(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                                     std::uint32_t height, bool padded) const
{
    if (m_rowLength == 0)
    {
        return nullptr;
    }
    if (std::uint64_t{m_rowLength} < std::uint64_t{x} + width ||
        std::uint64_t{m_height} < std::uint64_t{y} + height)
    {
        throw NewError<CError>(nullptr, kFile, __LINE__, "Cannot crop into larger image!");
    }
    CRefPtr<CPlanarRGBImage<T>> result(new CPlanarRGBImage<T>(GetChannelCount()));
    if (padded)
    {
        result->CreatePaddedImage(width, height);
    }
    else
    {
        result->CreateImage(width, height);
    }
    if (!result->m_planes || !result->m_planes[0])
    {
        // Memory was short; already reported.
        return nullptr;
    }
    const std::size_t rowElements = m_pitch / sizeof(T);
    for (std::uint32_t i = 0; i < m_planeCount; ++i)
    {
        IImageProcessingPrimitives::CopyImage(
            m_planes[i] + x + std::size_t{y} * rowElements, static_cast<int>(m_pitch), result->m_planes[i],
            static_cast<int>(result->m_pitch), static_cast<int>(width), static_cast<int>(height));
        result->m_colorIds[i] = m_colorIds[i];
    }
    return result;
}

template <class T> void CPlanarRGBImage<T>::CopyFrom(const CPlanarRGBImage<T>* source)
{
    if (source == this)
    {
        return;
    }
    DestroyImage();
    if (!source || source->IsInterlaced())
    {
        return;
    }
    m_planeCount = source->GetChannelCount();
    m_channels = m_planeCount;
    if (source->IsPadded())
    {
        CreatePaddedImage(source->GetWidth(), source->GetHeight());
    }
    else
    {
        CreateImage(source->GetWidth(), source->GetHeight());
    }
    if (!m_planes || !source->m_planes || GetImageSize() == 0)
    {
        return;
    }
    for (std::uint32_t i = 0; i < m_planeCount; ++i)
    {
        ISignalProcessingPrimitives::CopyBuffer(reinterpret_cast<const std::uint8_t*>(source->m_planes[i]),
                                                reinterpret_cast<std::uint8_t*>(m_planes[i]),
                                                static_cast<int>(source->GetImageSize()));
        m_colorIds[i] = source->m_colorIds[i];
    }
}

template <class T> bool CPlanarRGBImage<T>::Resize(std::uint32_t width, std::uint32_t height, std::int32_t)
{
    const bool resizable = m_interlaced && m_planeCount == 1;
    if constexpr (!std::is_same_v<T, std::uint8_t>)
    {
        if (resizable)
        {
            throw NewError<CError>(nullptr, kFile, __LINE__, "Can resize only 8 bit images");
        }
        return false;
    }
    else
    {
        // The resampling reads three values per pixel: other interleavings are left as they are.
        if (!resizable || m_channels != 3)
        {
            return false;
        }
        if (width == 0 || height == 0)
        {
            throw NewError<CError>(nullptr, kFile, __LINE__,
                                   "Assumption ((uiWidth > 0) && (uiHeight > 0)) failed.");
        }
        const std::uint64_t row = (std::uint64_t{width} * 3 + 3) / 4 * 4;
        TPrimitivesBuffer<std::uint8_t> buffer(AllocateRows(row, height));
        if (!buffer)
        {
            ReportAllocationFailure(kFile, __LINE__, "Could not allocate %llu bytes while resizing image.",
                                    static_cast<unsigned long long>(ByteCount(row, height)));
            return false;
        }
        const int oldWidth = static_cast<int>(GetWidth());
        const int oldHeight = static_cast<int>(m_height);
        // The rows are read with the pitch they have (rows of a plain interlaced image are not padded).
        IImageProcessingPrimitives::ResizeImage(
            m_planes ? m_planes[0] : nullptr, oldWidth, oldHeight, static_cast<int>(m_pitch),
            SPrimitivesRect{0, 0, oldWidth, oldHeight}, buffer.get(), static_cast<int>(row),
            static_cast<int>(width), static_cast<int>(height), static_cast<double>(width) / oldWidth,
            static_cast<double>(height) / oldHeight, IImageProcessingPrimitives::kInterpolationCubic, 3);
        ISignalProcessingPrimitives::Free(m_planes[0]);
        m_planes[0] = buffer.release();
        m_height = height;
        m_rowLength = 3 * width;
        m_pitch = static_cast<std::uint32_t>(row);
        m_padded = true;
        return true;
    }
}

template <class T>
void CPlanarRGBImage<T>::CropInPlace(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                     std::uint32_t height)
{
    CRefPtr<CPlanarRGBImage<T>> cropped = Crop(x, y, width, height, m_padded);
    if (cropped)
    {
        CopyFrom(cropped.Get());
    }
}

template <class T> std::uint32_t CPlanarRGBImage<T>::GetBitsPerChannel() const
{
    return static_cast<std::uint32_t>(sizeof(T) * 8);
}

template <class T> std::uint32_t CPlanarRGBImage<T>::GetDataBits() const
{
    return GetBitsPerChannel();
}

template <class T> T* CPlanarRGBImage<T>::GetPlane(std::uint32_t i)
{
    return m_planes && i < m_planeCount ? m_planes[i] : nullptr;
}

template <class T> const T* CPlanarRGBImage<T>::GetPlane(std::uint32_t i) const
{
    return m_planes && i < m_planeCount ? m_planes[i] : nullptr;
}

template <class T> T* CPlanarRGBImage<T>::GetBuffer()
{
    return GetPlane(0);
}

template <class T> const T* CPlanarRGBImage<T>::GetBuffer() const
{
    return GetPlane(0);
}

template <class T> std::uint32_t CPlanarRGBImage<T>::GetWidth() const
{
    // An interlaced row holds channels values per pixel (3 for the camera's colour frames).
    return m_interlaced && m_channels > 0 ? m_rowLength / m_channels : m_rowLength;
}

template <class T> void CPlanarRGBImage<T>::GetPixel(std::uint32_t x, std::uint32_t y, T* out) const
{
    const std::size_t rowElements = m_pitch / sizeof(T);
    if (m_interlaced)
    {
        std::memcpy(out, m_planes[0] + std::size_t{x} * m_channels + y * rowElements, m_channels * sizeof(T));
        return;
    }
    for (std::uint32_t i = 0; i < m_planeCount; ++i)
    {
        out[i] = m_planes[i][x + y * rowElements];
    }
}

template <class T> void CPlanarRGBImage<T>::SetPixel(std::uint32_t x, std::uint32_t y, const T* in)
{
    const std::size_t rowElements = m_pitch / sizeof(T);
    if (m_interlaced)
    {
        std::memcpy(m_planes[0] + std::size_t{x} * m_channels + y * rowElements, in, m_channels * sizeof(T));
        return;
    }
    for (std::uint32_t i = 0; i < m_planeCount; ++i)
    {
        m_planes[i][x + y * rowElements] = in[i];
    }
}

template <class T> T* CPlanarRGBImage<T>::GetPlaneByColorId(std::int32_t id)
{
    const std::int32_t index = FindPlaneByColorId(id);
    return index < 0 ? nullptr : m_planes[index];
}

template <class T> const T* CPlanarRGBImage<T>::GetPlaneByColorId(std::int32_t id) const
{
    const std::int32_t index = FindPlaneByColorId(id);
    return index < 0 ? nullptr : m_planes[index];
}

template <class T> T** CPlanarRGBImage<T>::GetPlanes()
{
    return m_planes.get();
}

template <class T> const T* const* CPlanarRGBImage<T>::GetPlanes() const
{
    return m_planes.get();
}

template <class T> void CPlanarRGBImage<T>::SetInterlaced(bool interlaced, std::uint32_t channels)
{
    try
    {
        if (interlaced && channels == 0)
        {
            throw NewError<CError>(nullptr, kFile, __LINE__, "Zero color chanels in interlaced images.");
        }
        m_interlaced = interlaced;
        m_channels = interlaced ? channels : m_planeCount;
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(kFile, __LINE__, "Error in CPlanarRGBImage::SetInterlaced().");
    }
}

template <class T> std::int32_t CPlanarRGBImage<T>::WriteRawFile(const char* path) const
{
    if (!path)
    {
        return -1;
    }
    CReplacementFile file(NativePath::Normalize(path));
    if (file.Create() != 0)
    {
        return -1;
    }
    std::uint8_t header[12];
    PutInt32(header, m_planeCount);
    PutInt32(header + 4, m_rowLength);
    PutInt32(header + 8, m_height);
    bool written = WriteAll(file.GetDescriptor(), header, sizeof(header));
    // Each row's row length of elements: rows of padded planes come out tightly packed.
    const std::size_t rowElements = m_pitch / sizeof(T);
    for (std::uint32_t i = 0; written && i < m_planeCount && m_rowLength > 0 && m_height > 0; ++i)
    {
        if (!m_planes || !m_planes[i])
        {
            written = false;
            break;
        }
        if (rowElements == m_rowLength)
        {
            written =
                WriteAll(file.GetDescriptor(), m_planes[i], std::size_t{m_rowLength} * m_height * sizeof(T));
            continue;
        }
        for (std::uint32_t y = 0; written && y < m_height; ++y)
        {
            written = WriteAll(file.GetDescriptor(), m_planes[i] + y * rowElements,
                               std::size_t{m_rowLength} * sizeof(T));
        }
    }
    if (!written)
    {
        file.Discard();
        return -1;
    }
    return file.Commit() == 0 ? 1 : -1;
}

template <class T> std::uint32_t CPlanarRGBImage<T>::SetPlaneColorId(std::uint32_t i, std::int32_t id)
{
    if (m_colorIds && i < m_planeCount)
    {
        m_colorIds[i] = id;
    }
    return i;
}

template <class T> std::int32_t CPlanarRGBImage<T>::GetPlaneColorId(std::uint32_t i) const
{
    return m_colorIds && i < m_planeCount ? m_colorIds[i] : 0;
}

template <class T> std::int32_t CPlanarRGBImage<T>::FindPlaneByColorId(std::int32_t id) const
{
    if (!m_planes || !m_colorIds)
    {
        return -1;
    }
    for (std::uint32_t i = 0; i < m_planeCount; ++i)
    {
        if (m_colorIds[i] == id)
        {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

template class CPlanarRGBImage<std::uint8_t>;
template class CPlanarRGBImage<std::int16_t>;
template class CPlanarRGBImage<std::uint16_t>;
template class CPlanarRGBImage<float>;
