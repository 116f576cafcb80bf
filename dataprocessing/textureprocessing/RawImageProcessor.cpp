#include "dataprocessing/textureprocessing/RawImageProcessor.h"

#include "device/ZoranUSB2ScanlineHeader.h"
#include "framework/scan_framework/common/RawImageData.h"
#include "shared/imaging/IImage.h"
#include "shared/imaging/IImageProcessingPrimitives.h"
#include "shared/imaging/ISignalProcessingPrimitives.h"
#include "shared/system/ValidatePointer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>

namespace
{
constexpr const char* kFile = "RawImageProcessor";
constexpr std::int32_t kRedColorId = eColorIdRed;
// The filter turns the camera's frames upright.
constexpr std::int32_t kRotation = -90;

constexpr const char* kPlanarText =
    "Error creating a planar image from raw image data in the CRawImageProcessor.";
constexpr const char* kPlanarAndFloatText =
    "Error creating a planar and RGB Image from raw image data in the CRawImageProcessor.";
constexpr const char* kRedText = "Error creating a RED image from raw image data in the CRawImageProcessor.";
constexpr const char* kRawText = "Error creating a RAW image from raw image data in the CRawImageProcessor.";
constexpr const char* kRGBAndRedText =
    "Error creating a planar RGB and a 8 bit Red image from raw image data in the CRawImageProcessor.";
constexpr const char* kRGBAndRawText =
    "Error creating a planar RGB and a 8 bit RAW image from raw image data in the CRawImageProcessor.";

// Runs one operation of the processor; whatever it raises comes out as a CRawImageProcessorError
// with the operation's own text and the failure as inner cause.
template <class F> void Guarded(int line, const char* text, F&& work)
{
    try
    {
        work();
    }
    catch (...)
    {
        throw WrapCurrentError<CRawImageProcessorError>(kFile, line, text);
    }
}

// Hands the raw image to the filter (dropping its cached products) and takes products from it,
// under the operation's text.
template <class F>
void WithImage(CDemosaicFilter& filter, const CRefPtr<IRawImageData>& raw, int line, const char* text,
               F&& products)
{
    Guarded(line, text,
            [&]
            {
                filter.SetImage(raw.Get(), false);
                products();
            });
}

// The rotated raw frame 0 for a negative channel, else that colour channel.
CRefPtr<CBWfpImage> FloatProduct(CDemosaicFilter& filter, std::int32_t channel)
{
    return channel < 0 ? filter.GetRawFloatImage()
                       : filter.GetFloatChannel(static_cast<std::uint32_t>(channel));
}

// The frame whose pixels the statistics read: the red frame of a colour image, else the image.
CRefPtr<IRawImageData> StatisticsSource(const CRefPtr<IRawImageData>& raw)
{
    if (raw->GetFrameTag() == 0 && raw->GetFrameKey() == 0)
    {
        return raw;
    }
    CRefPtr<IRawImageData> red = raw->FindFrame(kRedColorId);
    return red ? red : raw;
}

// The source frame's samples as one row of bytes: the raw image's size, but never past the end of
// the source frame's own buffer.
struct SRow
{
    CRefPtr<IRawImageData> source;
    const std::uint8_t* pixels;
    int length;
};

SRow StatisticsRow(const CRefPtr<IRawImageData>& raw)
{
    CRefPtr<IRawImageData> source = StatisticsSource(raw);
    const std::uint8_t* pixels = source->GetBuffer(0);
    VALIDATE_POINTER_VX_v2(pixels, 0);
    const std::uint64_t length = std::min<std::uint64_t>(raw->GetSize(), source->GetSize());
    if (length > INT_MAX)
    {
        throw NewError(nullptr, kFile, __LINE__, "Image of %llu bytes too large for statistics.",
                       static_cast<unsigned long long>(length));
    }
    return {source, pixels, static_cast<int>(length)};
}

// srcDst = max(0, srcDst − src) for 16-bit samples.
void SubtractSaturated(const std::uint16_t* __restrict src, std::uint16_t* __restrict srcDst,
                       std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i)
    {
        srcDst[i] = static_cast<std::uint16_t>(srcDst[i] > src[i] ? srcDst[i] - src[i] : 0);
    }
}

// A copy of one frame with its own header, buffer and properties, not chained.
CRefPtr<CRawImageData> CopyFrame(const IRawImageData& frame)
{
    CRefPtr<CRawImageData> copy(new CRawImageData());
    CRefPtr<IScanlineHeader> header = frame.GetHeader(0);
    if (header)
    {
        CRefPtr<CZoranUSB2ScanlineHeader> ownHeader(new CZoranUSB2ScanlineHeader());
        ownHeader->Copy(header.Get());
        copy->SetHeader(ownHeader);
    }
    const std::uint32_t size = frame.GetSize();
    const std::uint8_t* source = frame.GetBuffer(0);
    if (source && size > 0)
    {
        auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        std::memcpy(bytes.get(), source, size);
        copy->SetBuffer(std::move(bytes), size);
    }
    copy->SetPixelDataType(frame.GetPixelDataType(0));
    copy->SetFrameFormat(frame.GetColorEncoding(0), frame.GetFrameTag(), frame.GetFrameKey());
    return copy;
}

// One plane of the second-pass interpolation; rows are width bytes apart in dst, sourcePitch in src.
struct SPlane
{
    const std::uint8_t* src;
    std::uint32_t sourcePitch;
    std::uint8_t* dst;
    std::uint32_t width;
    std::uint32_t height;

    const std::uint8_t* In(std::uint32_t y) const { return src + static_cast<std::size_t>(y) * sourcePitch; }
    std::uint8_t* Out(std::uint32_t y) const { return dst + static_cast<std::size_t>(y) * width; }
    void CopyRow(std::uint32_t y) const { std::memcpy(Out(y), In(y), width); }
};

std::uint8_t RoundedMean(unsigned a, unsigned b)
{
    return static_cast<std::uint8_t>((a + b + 1) / 2);
}

std::uint8_t FlooredMean(unsigned a, unsigned b)
{
    return static_cast<std::uint8_t>((a + b) / 2);
}

// Green: the diagonal neighbours fill the sites between the kept samples.
void InterpolateGreenPlane(const SPlane& g)
{
    g.CopyRow(0);
    g.CopyRow(g.height - 1);
    for (std::uint32_t y = 1; y + 1 < g.height; ++y)
    {
        const std::uint8_t* above = g.In(y - 1);
        const std::uint8_t* row = g.In(y);
        const std::uint8_t* below = g.In(y + 1);
        std::uint8_t* out = g.Out(y);
        const std::uint32_t kept = (y - 1) % 2;
        out[0] = row[0];
        out[g.width - 1] = row[g.width - 1];
        for (std::uint32_t x = 1; x + 1 < g.width; ++x)
        {
            out[x] = x % 2 == kept ? row[x]
                                   : static_cast<std::uint8_t>(
                                         (above[x - 1] + below[x - 1] + above[x + 1] + below[x + 1] + 2) / 4);
        }
    }
}

// Red or blue: sample rows (parity sampleRow) fill their gaps from the left and right samples
// (kept at column parity sampleColumn); the rows between take the mean of the rows above and below.
void InterpolateRedBluePlane(const SPlane& c, std::uint32_t sampleRow, std::uint32_t sampleColumn)
{
    c.CopyRow(0);
    c.CopyRow(c.height - 1);
    for (std::uint32_t y = 1; y + 1 < c.height; ++y)
    {
        const std::uint8_t* row = c.In(y);
        std::uint8_t* out = c.Out(y);
        if (y % 2 == sampleRow)
        {
            out[0] = row[0];
            out[c.width - 1] = row[c.width - 1];
            for (std::uint32_t x = 1; x + 1 < c.width; ++x)
            {
                out[x] = x % 2 == sampleColumn ? row[x] : RoundedMean(row[x - 1], row[x + 1]);
            }
        }
        else
        {
            const std::uint8_t* above = c.In(y - 1);
            const std::uint8_t* below = c.In(y + 1);
            for (std::uint32_t x = 0; x < c.width; ++x)
            {
                out[x] = FlooredMean(above[x], below[x]);
            }
        }
    }
}
} // namespace

CRawImageProcessor::CRawImageProcessor()
{
    m_filter.SetRotation(kRotation);
}

CRawImageProcessor::~CRawImageProcessor() = default;

void CRawImageProcessor::GetRGBImage(CRefPtr<CByteImage>& out, const CRefPtr<IRawImageData>& raw,
                                     bool sharpen, bool keep)
{
    Guarded(__LINE__, kPlanarText,
            [&]
            {
                m_filter.SetImage(raw.Get(), keep);
                out = m_filter.GetRGBImage(sharpen, keep);
            });
}

void CRawImageProcessor::GetFloatImage(CRefPtr<CBWfpImage>& out, const CRefPtr<IRawImageData>& raw,
                                       std::int32_t channel)
{
    WithImage(m_filter, raw, __LINE__, kPlanarText, [&] { out = FloatProduct(m_filter, channel); });
}

void CRawImageProcessor::GetRGBAndFloatImages(const CRefPtr<IRawImageData>& raw, CRefPtr<CByteImage>& rgb,
                                              CRefPtr<CBWfpImage>& floatImage, std::int32_t channel)
{
    WithImage(m_filter, raw, __LINE__, kPlanarAndFloatText,
              [&]
              {
                  rgb = m_filter.GetRGBImage(false, false);
                  floatImage = FloatProduct(m_filter, channel);
              });
}

void CRawImageProcessor::ResetFilter()
{
    m_filter.Reset();
}

void CRawImageProcessor::SetColorEncoding(std::int32_t encoding)
{
    Guarded(__LINE__, "Unable to SetColorEncoding.", [&] { m_filter.SetColorEncoding(encoding); });
}

void CRawImageProcessor::SetDemosaicOptions(bool option1, bool option2, bool option3)
{
    m_filter.SetOptions(option1, option2, option3);
}

void CRawImageProcessor::GetRedFloatImage(const CRefPtr<IRawImageData>& raw, CRefPtr<CBWfpImage>& out)
{
    WithImage(m_filter, raw, __LINE__, kRedText, [&] { m_filter.GetRedFloatImage(out); });
}

void CRawImageProcessor::GetRedImage(const CRefPtr<IRawImageData>& raw, CRefPtr<CByteImage>& red)
{
    WithImage(m_filter, raw, __LINE__, kRedText, [&] { m_filter.GetRedImage(red); });
}

void CRawImageProcessor::GetRGBAndRedImages(const CRefPtr<IRawImageData>& raw, CRefPtr<CByteImage>& rgb,
                                            CRefPtr<CByteImage>& red)
{
    WithImage(m_filter, raw, __LINE__, kRGBAndRedText,
              [&]
              {
                  rgb = m_filter.GetRGBImage(false, false);
                  m_filter.GetRedImage(red);
              });
}

void CRawImageProcessor::GetRotatedFloatImage(const CRefPtr<IRawImageData>& raw, CRefPtr<CBWfpImage>& out)
{
    WithImage(m_filter, raw, __LINE__, kRawText, [&] { m_filter.GetRotatedFloatImage(out); });
}

void CRawImageProcessor::GetRawChannels(const CRefPtr<IRawImageData>& raw, CRefPtr<CByteImage>& planar)
{
    WithImage(m_filter, raw, __LINE__, kRawText, [&] { m_filter.GetRGBChannels(planar); });
}

void CRawImageProcessor::GetRGBAndRawChannels(const CRefPtr<IRawImageData>& raw, CRefPtr<CByteImage>& rgb,
                                              CRefPtr<CByteImage>& planar)
{
    WithImage(m_filter, raw, __LINE__, kRGBAndRawText,
              [&]
              {
                  rgb = m_filter.GetRGBImage(false, false);
                  m_filter.GetRGBChannels(planar);
              });
}

double CRawImageProcessor::ComputeMean(const CRefPtr<IRawImageData>& raw)
{
    if (!raw)
    {
        return 0.0;
    }
    const SRow row = StatisticsRow(raw);
    double mean = 0.0;
    IImageProcessingPrimitives::ComputeImageMean(row.pixels, row.length, row.length, 1, &mean);
    return mean;
}

double CRawImageProcessor::ComputeLevelAtFraction(const CRefPtr<IRawImageData>& raw, double fraction)
{
    // A fraction outside 0 … 1 has no level (NaN included).
    if (!raw || !(fraction >= 0.0 && fraction <= 1.0))
    {
        return 0.0;
    }
    const SRow row = StatisticsRow(raw);
    std::array<std::int32_t, 256> histogram{};
    std::array<std::int32_t, 257> levels{};
    IImageProcessingPrimitives::ComputeHistogramEven(row.pixels, row.length, row.length, 1, histogram.data(),
                                                     levels.data(), static_cast<int>(levels.size()), 0, 256);
    double total = 0.0;
    for (std::int32_t count : histogram)
    {
        total += count;
    }
    std::array<double, 256> cumulative{};
    double sum = 0.0;
    for (std::size_t k = 0; k < histogram.size(); ++k)
    {
        sum += histogram[k] / total;
        cumulative[k] = sum;
    }

    // The ends are pulled in a little so that they interpolate inside the first and last bins.
    constexpr double kEndMargin = 100.0 / (1 << 23);
    if (fraction == 0.0)
    {
        fraction = kEndMargin;
    }
    else if (fraction == 1.0)
    {
        fraction = 1.0 - kEndMargin;
    }
    if (fraction <= cumulative[0])
    {
        return fraction * 0.5 / cumulative[0];
    }
    for (std::size_t k = 0; k + 1 < cumulative.size(); ++k)
    {
        if (cumulative[k + 1] >= fraction)
        {
            return 0.5 + static_cast<double>(k) +
                   (fraction - cumulative[k]) / (cumulative[k + 1] - cumulative[k]);
        }
    }
    // Rounding left the last cumulative value a little below the fraction: the top bin's centre.
    return 255.5;
}

void CRawImageProcessor::SubtractImageInPlace(const CRefPtr<IRawImageData>& minuend,
                                              const CRefPtr<IRawImageData>& subtrahend)
{
    if (!minuend || !subtrahend)
    {
        throw NewError(nullptr, kFile, __LINE__, "NULL image(s) in CRawImageProcessor::SubtractImageInPlace");
    }
    const std::uint32_t frames = minuend->GetFrameCount();
    if (frames != subtrahend->GetFrameCount())
    {
        throw NewError(nullptr, kFile, __LINE__,
                       "Images in SubtractImageInPlace() have different # of frames (%d, %d)",
                       static_cast<int>(frames), static_cast<int>(subtrahend->GetFrameCount()));
    }
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        CRefPtr<IRawImageData> target = minuend->GetFrame(i);
        CRefPtr<IRawImageData> background = subtrahend->GetFrame(i);
        VALIDATE_POINTER_VX_v2(target.Get(), 1);
        VALIDATE_POINTER_VX_v2(background.Get(), 0);
        const std::uint32_t size = target->GetSize();
        if (size != background->GetSize())
        {
            throw NewError(
                nullptr, kFile, __LINE__, "Image %d in SubtractImageInPlace() have different sizes (%d, %d)",
                static_cast<int>(i), static_cast<int>(size), static_cast<int>(background->GetSize()));
        }
        if (size == 0)
        {
            continue;
        }
        if (size > INT_MAX)
        {
            throw NewError(nullptr, kFile, __LINE__,
                           "Image %d in SubtractImageInPlace() too large (%u bytes)", static_cast<int>(i),
                           size);
        }
        std::uint8_t* pixels = target->GetBuffer(0);
        const std::uint8_t* backgroundPixels = background->GetBuffer(0);
        VALIDATE_POINTER_VX_v2(pixels, 1);
        VALIDATE_POINTER_VX_v2(backgroundPixels, 0);
        const std::int32_t sampleCode = target->GetPixelDataType(0);
        if (sampleCode != background->GetPixelDataType(0))
        {
            throw NewError(nullptr, kFile, __LINE__,
                           "Image %d in SubtractImageInPlace() have different pixel data types (%d, %d)",
                           static_cast<int>(i), sampleCode, background->GetPixelDataType(0));
        }
        // 16-bit samples subtract as samples: byte by byte the borrow would be lost.
        if (sampleCode == 2)
        {
            SubtractSaturated(reinterpret_cast<const std::uint16_t*>(backgroundPixels),
                              reinterpret_cast<std::uint16_t*>(pixels), size / 2);
        }
        else
        {
            ISignalProcessingPrimitives::SubArrayToArrayInPlaceScaled(backgroundPixels, pixels,
                                                                      static_cast<int>(size), 0);
        }
    }
}

void CRawImageProcessor::SubtractImage(CRefPtr<IRawImageData>& out, const CRefPtr<IRawImageData>& minuend,
                                       const CRefPtr<IRawImageData>& subtrahend)
{
    constexpr const char* kText = "Error subtracting raw images.";
    try
    {
        VALIDATE_POINTER_VX_v2(minuend.Get(), 0);
        CRefPtr<CRawImageData> result;
        for (std::uint32_t i = 0; i < minuend->GetFrameCount(); ++i)
        {
            CRefPtr<IRawImageData> frame = minuend->GetFrame(i);
            VALIDATE_POINTER_VX_v2(frame.Get(), 0);
            CRefPtr<CRawImageData> copy = CopyFrame(*frame);
            if (result)
            {
                result->AppendFrame(copy);
            }
            else
            {
                result = copy;
            }
        }
        CRefPtr<IRawImageData> difference(result);
        SubtractImageInPlace(difference, subtrahend);
        out = difference;
    }
    catch (CError*)
    {
        throw WrapCurrentError(kFile, __LINE__, kText);
    }
    catch (const std::exception& failure)
    {
        CError* error = NewError(nullptr, kFile, __LINE__, "%s", kText);
        error->AppendString(" %s", failure.what());
        throw error;
    }
    catch (...)
    {
        throw WrapCurrentError(kFile, __LINE__, kText, EComText::Append, EUnknownText::Short);
    }
}

void CRawImageProcessor::GetInterpolatedRGBImage(CRefPtr<CByteImage>& out, const CRefPtr<IRawImageData>& raw)
{
    CRefPtr<CByteImage> source;
    GetRGBImage(source, raw, true, false);
    if (!source || source->GetChannelCount() < 3)
    {
        out = source;
        return;
    }
    const std::uint32_t width = source->GetWidth();
    const std::uint32_t height = source->GetHeight();
    CRefPtr<CByteImage> result(new CByteImage(3));
    result->CreateImage(width, height);
    if (width == 0 || height == 0)
    {
        out = result;
        return;
    }
    if (!result->GetPlane(2))
    {
        // The planes could not be allocated; that failure is already handled.
        out = nullptr;
        return;
    }
    const std::uint32_t pitch = source->GetPitch();
    const auto plane = [&](std::uint32_t i) {
        return SPlane{source->GetPlane(i), pitch, result->GetPlane(i), width, height};
    };
    // Red samples sit at odd rows and columns and blue at even ones: the layout of the B G / G R cell.
    InterpolateRedBluePlane(plane(0), 1, 1);
    InterpolateGreenPlane(plane(1));
    InterpolateRedBluePlane(plane(2), 0, 0);
    out = result;
}

std::int32_t CRawImageProcessor::GetColorEncoding()
{
    std::int32_t encoding = 0;
    Guarded(__LINE__, "Error in method GetColorEncoding()", [&] { encoding = m_filter.GetColorEncoding(); });
    return encoding;
}
