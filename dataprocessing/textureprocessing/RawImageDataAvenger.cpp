#include "dataprocessing/textureprocessing/RawImageDataAvenger.h"

#include "device/IScanlineHeader.h"
#include "framework/scan_framework/common/RawImageData.h"
#include "shared/imaging/ISignalProcessingPrimitives.h"
#include "shared/system/IDebugOutput.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/ValidatePointer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace
{
constexpr const char* kFile = "RawImageDataAvenger";
// Sample code of float results.
constexpr std::int32_t kFloatSamples = 8;

// The mean sample of a buffer: exact for integer samples, whose total fits 64 bits.
template <class T> double MeanOf(const T* buffer, std::uint32_t count)
{
    std::conditional_t<std::is_integral_v<T>, std::uint64_t, double> total = 0;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        total += buffer[i];
    }
    return static_cast<double>(total) / count;
}

// The factor that brings a buffer of count samples to the target mean level; 0 when there is
// nothing to scale: no target, no samples, or a black buffer (which no factor brightens).
template <class T> float RatioToTarget(std::uint16_t target, const T* buffer, std::uint32_t count)
{
    if (target == 0 || count == 0)
    {
        return 0.0f;
    }
    VALIDATE_POINTER_VX_v2(buffer, 1);
    const double mean = MeanOf(buffer, count);
    return mean > 0.0 ? static_cast<float>(target / mean) : 0.0f;
}

// A new frame with a buffer of the given bytes (its size); null (handled at once) when memory is short.
CRefPtr<CRawImageData> NewFrame(std::size_t bytes)
{
    std::unique_ptr<std::uint8_t[]> buffer;
    try
    {
        buffer = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
    }
    catch (const std::bad_alloc&)
    {
        CError::HandleAndDelete(
            NewError(nullptr, kFile, __LINE__, "Could not allocate %zu bytes for an averaged image.", bytes),
            eSeverityExplain, "Performance.Ram.Critical");
        return nullptr;
    }
    CRefPtr<CRawImageData> frame(new CRawImageData());
    frame->SetBuffer(std::move(buffer), static_cast<std::uint32_t>(bytes));
    return frame;
}
} // namespace

std::uint32_t CRawImageDataAvenger::GetFrameCount() const
{
    return m_averager8.GetCount() + m_averager16.GetCount();
}

bool CRawImageDataAvenger::AddImage(const CRefPtr<IRawImageData>& frame)
{
    VALIDATE_POINTER_VX_v2(frame.Get(), 0);
    CRefPtr<IScanlineHeader> header = frame->GetHeader(0);
    VALIDATE_POINTER_VX_v2(header.Get(), 0);

    const std::uint32_t pixelCount = static_cast<std::uint32_t>(header->GetRowsToSend(0)) *
                                     static_cast<std::uint32_t>(header->GetColumnsToSend(0));
    const std::int32_t colorEncoding = frame->GetColorEncoding(0);
    const std::int32_t imageType = frame->GetFrameTag();
    const std::int32_t colorId = frame->GetFrameKey();
    const std::int32_t bytesPerSample = frame->GetPixelDataType(0);

    if (GetFrameCount() != 0)
    {
        // The checks of a later frame, in the order the integrator's messages have always come.
        if (pixelCount != m_pixelCount)
        {
            throw NewError(nullptr, kFile, __LINE__, "Image size Inconsistency in RAW Image Data Averager.");
        }
        if (colorEncoding != m_colorEncoding)
        {
            throw NewError(nullptr, kFile, __LINE__, "Color Type Inconsistency in RAW Image Data Averager.");
        }
        if (imageType != m_imageType)
        {
            throw NewError(nullptr, kFile, __LINE__, "Image Type Inconsistency in RAW Image Data Averager.");
        }
        if (colorId != m_colorId)
        {
            throw NewError(nullptr, kFile, __LINE__,
                           "Color Filter Inconsistency in RAW Image Data Averager.");
        }
        if (bytesPerSample != m_bytesPerSample)
        {
            throw NewError(nullptr, kFile, __LINE__,
                           "Pixel Data Type Inconsistency in RAW Image Data Averager.");
        }
    }
    if (bytesPerSample != 1 && bytesPerSample != 2)
    {
        throw NewError(nullptr, kFile, __LINE__,
                       "Pixel Data Type %d not supported by the RAW Image Data Averager.", bytesPerSample);
    }
    // The header's size must be backed by the buffer, or the sum would read past its end.
    if (static_cast<std::uint64_t>(frame->GetSize()) <
        static_cast<std::uint64_t>(pixelCount) * bytesPerSample)
    {
        throw NewError(nullptr, kFile, __LINE__,
                       "Image buffer of %u bytes too small for %u pixels in RAW Image Data Averager.",
                       static_cast<unsigned>(frame->GetSize()), pixelCount);
    }

    const std::uint8_t* samples = frame->GetBuffer(0);
    const bool added = bytesPerSample == 2
                           ? m_averager16.Add(reinterpret_cast<const std::uint16_t*>(samples), pixelCount)
                           : m_averager8.Add(samples, pixelCount);
    if (!added)
    {
        return false;
    }
    if (GetFrameCount() == 1)
    {
        m_pixelCount = pixelCount;
        m_colorEncoding = colorEncoding;
        m_imageType = imageType;
        m_colorId = colorId;
        m_bytesPerSample = bytesPerSample;
    }
    // Only a frame that was taken may stamp its header on the result.
    m_header = header;
    return true;
}

void CRawImageDataAvenger::ReleaseBuffers()
{
    m_averager8.Release();
    m_averager16.Release();
}

void CRawImageDataAvenger::Clear()
{
    m_averager8.Clear();
    m_averager16.Clear();
}

CRefPtr<IRawImageData> CRawImageDataAvenger::GetAveragedImage()
{
    const bool wide = m_bytesPerSample == 2;
    // Fewer than two frames make the outlier test fail: there is no average worth handing out. An
    // outlier does not change the result; it is only noted for whoever reads the log.
    if (wide ? m_averager16.HasOutlierFrame() : m_averager8.HasOutlierFrame())
    {
        if (CRefPtr<IDebugOutput> output = SystemGetDebugOutput())
        {
            output->RecordComment("RawImageDataAvenger.GetAveragedImage",
                                  "One of %u averaged frames lies more than three standard deviations "
                                  "from the mean brightness of the others.",
                                  GetFrameCount());
        }
    }

    CRefPtr<CRawImageData> image = NewFrame(static_cast<std::size_t>(m_pixelCount) * m_bytesPerSample);
    if (!image)
    {
        return nullptr;
    }
    image->SetHeader(m_header);
    image->SetPixelDataType(m_bytesPerSample);
    image->SetFrameFormat(m_colorEncoding, m_imageType, m_colorId);
    image->SetSize(m_pixelCount * static_cast<std::uint32_t>(m_bytesPerSample));
    std::uint8_t* buffer = image->GetBuffer(0);
    if (wide)
    {
        auto* samples = reinterpret_cast<std::uint16_t*>(buffer);
        m_averager16.GetAverage(samples);
        ScaleToTarget16(samples);
    }
    else
    {
        m_averager8.GetAverage(buffer);
        ScaleToTarget8(buffer);
    }
    return image;
}

CRefPtr<IRawImageData> CRawImageDataAvenger::GetAveragedFloatImage()
{
    if (m_pixelCount == 0)
    {
        // No frame was ever taken: there is neither a size nor a header to give a result.
        return nullptr;
    }
    CRefPtr<CRawImageData> image = NewFrame(static_cast<std::size_t>(m_pixelCount) * sizeof(float));
    if (!image)
    {
        return nullptr;
    }
    image->SetHeader(m_header);
    image->SetPixelDataType(kFloatSamples);
    // The size of a float result counts samples, not bytes.
    image->SetSize(m_pixelCount);
    auto* buffer = reinterpret_cast<float*>(image->GetBuffer(0));
    // With no frame since the last Clear the result is black, not whatever the memory held.
    std::fill_n(buffer, m_pixelCount, 0.0f);
    if (m_bytesPerSample == 2)
    {
        m_averager16.GetFloatAverage(buffer);
    }
    else
    {
        m_averager8.GetFloatAverage(buffer);
    }
    ScaleToTargetFloat(buffer);
    return image;
}

void CRawImageDataAvenger::SetTargetLevel(std::uint16_t level)
{
    m_targetLevel = level;
}

void CRawImageDataAvenger::ScaleToTarget8(std::uint8_t* buffer)
{
    const float ratio = RatioToTarget(m_targetLevel, buffer, m_pixelCount);
    if (ratio <= 0.0f)
    {
        return;
    }
    // The 8-bit multiply takes an 8-bit factor: the ratio as a fixed-point value with the most
    // fraction bits that keep it within a byte.
    const int scale = static_cast<int>(8.0 - std::log2(static_cast<double>(ratio)));
    const double factor = std::min(255.0, std::trunc(std::ldexp(static_cast<double>(ratio), scale)));
    ISignalProcessingPrimitives::MulValueToArrayInPlaceScaled(static_cast<std::uint8_t>(factor), buffer,
                                                              static_cast<int>(m_pixelCount), scale);
}

void CRawImageDataAvenger::ScaleToTargetFloat(float* buffer)
{
    const float ratio = RatioToTarget(m_targetLevel, buffer, m_pixelCount);
    if (ratio <= 0.0f)
    {
        return;
    }
    ISignalProcessingPrimitives::MulValueToArrayInPlace(ratio, buffer, static_cast<int>(m_pixelCount));
}

void CRawImageDataAvenger::ScaleToTarget16(std::uint16_t* buffer)
{
    const float ratio = RatioToTarget(m_targetLevel, buffer, m_pixelCount);
    if (ratio <= 0.0f)
    {
        return;
    }
    for (std::uint32_t i = 0; i < m_pixelCount; ++i)
    {
        const float scaled = std::min(static_cast<float>(buffer[i]) * ratio + 0.5f, 65535.0f);
        buffer[i] = static_cast<std::uint16_t>(static_cast<std::int32_t>(scaled));
    }
}
