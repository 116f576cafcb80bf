#include "dataprocessing/textureprocessing/DemosaicFilter.h"

#include "dataprocessing/textureprocessing/DemosaicKernels.h"
#include "device/IScanlineHeader.h"
#include "framework/scan_framework/common/RawImageData.h"
#include "shared/imaging/ISignalProcessingPrimitives.h"
#include "shared/system/ValidatePointer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
constexpr const char* kFile = "DemosaicFilter";
constexpr const char* kOddSize = "RAW image size must be even, for both height and width!";
constexpr const char* kNotEightBit =
    "8 bit RAW image is required in order for demosaicing into 8 bit RGB image ";
constexpr const char* kUnsupportedOrder = "RGB encoding order not supported yet.";

[[noreturn]] void Fail(const char* message)
{
    throw new CDemosaicFilterError(nullptr, message);
}

using DemosaicKernels::SBayerLayout;

SBayerLayout BayerLayout(std::int32_t encoding)
{
    switch (encoding)
    {
    case CDemosaicFilter::eRGGB:
        return {0, 0, 1, 1, 0};
    case CDemosaicFilter::eGRBG:
        return {1, 0, 0, 1, 1};
    case CDemosaicFilter::eBGGR:
        return {1, 1, 0, 0, 0};
    case CDemosaicFilter::eGBRG:
        return {0, 1, 1, 0, 1};
    default:
        Fail(kUnsupportedOrder);
    }
}

// The angles other than the right angles are refused before a frame is turned.
DemosaicKernels::ERotation RotationOf(std::int32_t angle)
{
    using DemosaicKernels::ERotation;
    switch (angle)
    {
    case 90:
        return ERotation::Clockwise;
    case -90:
        return ERotation::CounterClockwise;
    case 180:
        return ERotation::HalfTurn;
    default:
        return ERotation::None;
    }
}

bool IsBayer(std::int32_t encoding)
{
    return encoding >= CDemosaicFilter::eRGGB && encoding <= CDemosaicFilter::eGBRG;
}

// An image of planeCount planes of width × height bytes with rows width bytes apart.
bool HasPlanes(const CDemosaicFilter::CByteImage* image, std::uint32_t planeCount, std::uint32_t width,
               std::uint32_t height)
{
    if (image == nullptr || image->GetChannelCount() != planeCount || image->GetWidth() != width ||
        image->GetHeight() != height || image->GetPitch() != width)
    {
        return false;
    }
    for (std::uint32_t i = 0; i < planeCount; ++i)
    {
        if (image->GetPlane(i) == nullptr)
        {
            return false;
        }
    }
    return true;
}

// Allocates the planes; the image itself reports a failed allocation, the caller's operation fails.
void AllocatePlanes(CDemosaicFilter::CByteImage& image, std::uint32_t width, std::uint32_t height)
{
    image.CreateImage(width, height);
    if (!HasPlanes(&image, image.GetChannelCount(), width, height))
    {
        throw NewError(nullptr, kFile, __LINE__, "Out of memry allocating an image of %dx%d", width, height);
    }
}

CRefPtr<CDemosaicFilter::CByteImage> NewImage(std::uint32_t planeCount, std::uint32_t width,
                                              std::uint32_t height)
{
    CRefPtr<CDemosaicFilter::CByteImage> image = new CDemosaicFilter::CByteImage(planeCount);
    AllocatePlanes(*image, width, height);
    return image;
}
// A null image becomes a new one of planeCount planes; an image of another size is reallocated
// with the planes it has.
void EnsureImage(CRefPtr<CDemosaicFilter::CByteImage>& image, std::uint32_t planeCount, std::uint32_t width,
                 std::uint32_t height)
{
    if (!image)
    {
        image = new CDemosaicFilter::CByteImage(planeCount);
    }
    if (!HasPlanes(image, image->GetChannelCount(), width, height))
    {
        AllocatePlanes(*image, width, height);
    }
}
} // namespace

CDemosaicFilter::CDemosaicFilter() = default;

CDemosaicFilter::~CDemosaicFilter()
{
    Reset();
}

void CDemosaicFilter::SetOptions(bool option1, bool option2, bool option3)
{
    m_option1 = option1;
    m_option2 = option2;
    m_option3 = option3;
    m_optionsSet = true;
}

void CDemosaicFilter::Reset()
{
    m_rgbComputed = false;
    m_imageSet = false;
    m_raw.Release();
    m_frames.clear();
    m_rgb.Release();
    m_rotated.Release();
    m_work.Release();
    m_rawWidth = 0;
    m_rawHeight = 0;
    m_width = 0;
    m_height = 0;
    m_sharpen = false;
    m_encodingKnown = false;
    m_optionsSet = false;
    m_frameCount = 1;
}

void CDemosaicFilter::SetImage(IRawImageData* raw, bool keep)
{
    try
    {
        m_rgbComputed = false;
        m_encodingKnown = false;
        m_imageSet = false;
        if (raw == nullptr)
        {
            m_raw.Release();
            return;
        }
        if (raw != static_cast<IRawImageData*>(m_raw.Get()))
        {
            auto* rawData = dynamic_cast<CRawImageData*>(raw);
            m_raw = CRefPtr<CRawImageData>::FromBorrowed(rawData);
            if (!m_raw)
            {
                return;
            }
        }
        CRefPtr<IScanlineHeader> header = m_raw->GetHeader(0);
        VALIDATE_POINTER_VX_v2(header.Get(), 0);
        const std::uint32_t width = header->GetColumnsToSend(0);
        const std::uint32_t height = header->GetRowsToSend(0);
        if ((m_rawWidth != 0 || m_rawHeight != 0) && (width != m_rawWidth || height != m_rawHeight))
        {
            CRefPtr<CRawImageData> held = m_raw;
            Reset();
            m_raw = held;
        }
        // Also after a size change: a zero size must never reach the pixel loops.
        if (width == 0 || height == 0)
        {
            throw NewError(nullptr, kFile, __LINE__, "Zero image size in CDemosaicFilter::SetImage()");
        }

        const std::uint32_t frameCount = m_raw->GetFrameCount();
        const bool sameCount = frameCount == m_frameCount && !m_frames.empty();
        if (!sameCount)
        {
            m_frames.assign(frameCount, SFrame{});
        }
        if (!keep || !sameCount)
        {
            m_rgb.Release();
        }
        m_frameCount = frameCount;
        ReadColorEncoding(false);

        m_rawWidth = m_width = width;
        m_rawHeight = m_height = height;
        m_bytesPerSample = m_raw->GetPixelDataType(0);
        // The frames are read here, never written: a frame shorter than the header's size would
        // otherwise be read past its end.
        const std::size_t frameBytes =
            std::size_t{width} * height * static_cast<std::size_t>(m_bytesPerSample);
        for (std::uint32_t i = 0; i < frameCount; ++i)
        {
            CRefPtr<IRawImageData> frame = m_raw->GetFrame(i);
            VALIDATE_POINTER_VX_v2(frame.Get(), 0);
            SFrame& entry = m_frames[i];
            entry.rotated = false;
            entry.buffer = frame->GetBuffer(0);
            entry.colorId = frame->GetFrameKey();
            if (entry.buffer == nullptr)
            {
                throw NewError(nullptr, kFile, __LINE__, "NULL frame #%d in RAW image", static_cast<int>(i));
            }
            if (frame->GetSize() < frameBytes)
            {
                throw NewError(nullptr, kFile, __LINE__, "RAW frame #%d holds %zu bytes, %zu expected",
                               static_cast<int>(i), static_cast<std::size_t>(frame->GetSize()), frameBytes);
            }
        }
        m_imageSet = true;
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(kFile, __LINE__, "Could not set RGB image in SetImage()",
                                       EComText::Append, EUnknownText::Short);
    }
}

std::int32_t CDemosaicFilter::ReadColorEncoding(bool checkSize)
{
    if (!m_encodingKnown)
    {
        m_encoding = m_raw->GetColorEncoding(0);
        m_encodingKnown = true;
    }
    if (m_raw->GetColorEncoding(0) == eInterleavedRGB)
    {
        return eInterleavedRGB;
    }
    if (checkSize && ((m_rawWidth & 1u) != 0 || (m_rawHeight & 1u) != 0))
    {
        Fail(kOddSize);
    }
    if (m_angle == 0)
    {
        return m_encoding;
    }
    if (m_encoding == eNoMosaic || m_encoding == eMosaicView)
    {
        return m_encoding;
    }
    if (!IsBayer(m_encoding))
    {
        Fail("Unhandled Bayer pattern. Please update code.");
    }
    // A quarter turn clockwise moves the cell one step along 1 → 2 → 3 → 4 → 1.
    int quarterTurns = 0;
    switch (m_angle)
    {
    case 90:
        quarterTurns = 1;
        break;
    case 180:
        quarterTurns = 2;
        break;
    case -90:
        quarterTurns = 3;
        break;
    default:
        return m_encoding;
    }
    return (m_encoding - 1 + quarterTurns) % 4 + 1;
}

std::int32_t CDemosaicFilter::GetEffectiveColorEncoding()
{
    return ReadColorEncoding(true);
}

void CDemosaicFilter::ComputeRotatedBufferSize()
{
    switch (m_angle)
    {
    case 90:
    case -90:
        m_width = m_rawHeight;
        m_height = m_rawWidth;
        break;
    case 0:
    case 180:
        break;
    default:
        Fail("Can not use arbitrary angle. Only right angles supported in ComputeRotatedBufferSize()");
    }
}

void CDemosaicFilter::RotateBuffer(std::uint32_t index)
{
    SFrame& frame = m_frames[index];
    if (frame.rotated)
    {
        return;
    }
    if (m_bytesPerSample != 1)
    {
        Fail("8 bit RAW image is required in RotateBuffer()");
    }
    if (m_angle == 0)
    {
        return;
    }
    if (m_angle != 90 && m_angle != -90 && m_angle != 180)
    {
        Fail("Can not rotate at arbitrary angle. Only right angles supported!");
    }
    if (!HasPlanes(m_rotated, m_frameCount, m_width, m_height))
    {
        // Frames rotated into the old image (only after an angle change between two products)
        // go back to their raw buffers before that image goes.
        for (std::uint32_t i = 0; i < m_frameCount; ++i)
        {
            if (m_frames[i].rotated)
            {
                m_frames[i].rotated = false;
                m_frames[i].buffer = m_raw->GetFrame(i)->GetBuffer(0);
            }
        }
        m_rotated.Release();
        try
        {
            m_rotated = new CByteImage(m_frameCount);
        }
        catch (...)
        {
            DiscardCurrentError();
            throw NewError(nullptr, kFile, __LINE__, "Out of memry allocating an image with %d channels",
                           static_cast<int>(m_frameCount));
        }
        AllocatePlanes(*m_rotated, m_width, m_height);
    }
    std::uint8_t* out = m_rotated->GetPlane(index);
    DemosaicKernels::Rotate(frame.buffer, m_rawWidth, m_rawHeight, RotationOf(m_angle), out);
    frame.buffer = out;
    frame.rotated = true;
}

void CDemosaicFilter::PrepareRotatedFrames()
{
    CheckEightBitEvenFrames(false);
    ComputeRotatedBufferSize();
    RotateAllBuffers();
}

void CDemosaicFilter::RotateAllBuffers()
{
    for (std::uint32_t i = 0; i < m_frameCount; ++i)
    {
        RotateBuffer(i);
    }
}

void CDemosaicFilter::CheckEightBitEvenFrames(bool oddInterleavedWidthAllowed) const
{
    if (m_bytesPerSample != 1)
    {
        Fail(kNotEightBit);
    }
    const bool oddWidthAllowed = oddInterleavedWidthAllowed && m_raw->GetColorEncoding(0) == eInterleavedRGB;
    if (((m_rawWidth & 1u) != 0 && !oddWidthAllowed) || (m_rawHeight & 1u) != 0)
    {
        Fail(kOddSize);
    }
}

void CDemosaicFilter::CheckRowPairs() const
{
    // The row loops stand in for the array primitives over the W/2 − 1 neighbour pairs of a row and
    // keep their contract: an empty array (one column pair) is refused as the primitive refuses it.
    if (m_width < 4)
    {
        throw new CPerformancePrimitivesError(nullptr,
                                              "Error in ISignalProcessingPrimitives::AddArrayToArray");
    }
}

std::uint8_t* CDemosaicFilter::PrepareWorkPlane()
{
    if (!HasPlanes(m_work, 1, m_width, m_height))
    {
        m_work.Release();
        m_work = NewImage(1, m_width, m_height);
    }
    return m_work->GetPlane(0);
}

void CDemosaicFilter::DemosaicBayer(std::int32_t encoding, std::uint8_t* red, std::uint8_t* green,
                                    std::uint8_t* blue)
{
    CheckRowPairs();
    // A chain of two frames gives no blue plane; the planes that exist are filled.
    std::uint8_t* sharpenWork = m_sharpen && green != nullptr ? PrepareWorkPlane() : nullptr;
    // A frame another product has turned already is demosaiced as it is.
    const auto rotation = m_frames[0].rotated ? DemosaicKernels::ERotation::None : RotationOf(m_angle);
    DemosaicKernels::DemosaicBayer(Frame0(), rotation, red, green, blue, m_width, m_height,
                                   BayerLayout(encoding), sharpenWork);
}

void CDemosaicFilter::CopyUnmosaickedFrames()
{
    const std::size_t bytes = std::size_t{m_width} * m_height;
    if (m_frameCount == 1)
    {
        for (std::uint32_t i = 0; i < m_rgb->GetChannelCount(); ++i)
        {
            std::memcpy(m_rgb->GetPlane(i), Frame0(), bytes);
            m_rgb->SetPlaneColorId(i, m_frames[0].colorId);
        }
        return;
    }
    const std::uint32_t count = std::min(m_frameCount, m_rgb->GetChannelCount());
    for (std::uint32_t i = 0; i < count; ++i)
    {
        std::memcpy(m_rgb->GetPlane(i), m_frames[i].buffer, bytes);
        m_rgb->SetPlaneColorId(i, m_frames[i].colorId);
    }
}

void CDemosaicFilter::SplitMosaicView(std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue)
{
    using DemosaicKernels::EMosaicSite;
    if (m_raw->GetColorEncoding(0) == eRGGB)
    {
        std::swap(red, blue);
    }
    // Even rows hold green then blue, odd rows red then green.
    const struct
    {
        std::uint8_t* plane;
        EMosaicSite evenRows;
        EMosaicSite oddRows;
    } planes[] = {
        {red, EMosaicSite::None, EMosaicSite::Even},
        {green, EMosaicSite::Even, EMosaicSite::Odd},
        {blue, EMosaicSite::Odd, EMosaicSite::None},
    };
    for (const auto& entry : planes)
    {
        if (entry.plane != nullptr)
        {
            DemosaicKernels::SplitMosaicPlane(Frame0(), entry.plane, m_width, m_height, entry.evenRows,
                                              entry.oddRows);
            entry.plane[0] = 255;
        }
    }
}

void CDemosaicFilter::SplitInterleavedRGB(std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue)
{
    // The whole frame: every byte triple, and a last incomplete one, goes to its planes.
    const std::size_t bytes = std::size_t{m_width} * m_height;
    std::uint8_t* planes[] = {red, green, blue};
    for (unsigned phase = 0; phase < 3; ++phase)
    {
        if (planes[phase] != nullptr)
        {
            DemosaicKernels::SplitInterleavedPlane(Frame0(), planes[phase], bytes, phase);
        }
    }
}

CRefPtr<CDemosaicFilter::CByteImage> CDemosaicFilter::GetRGBImage(bool sharpen, bool keep)
{
    if (!m_imageSet)
    {
        return nullptr;
    }
    m_sharpen = sharpen;
    if (m_rgbComputed)
    {
        return m_rgb;
    }
    try
    {
        if (m_bytesPerSample != 1)
        {
            Fail(kNotEightBit);
        }
        const std::int32_t encoding = GetEffectiveColorEncoding();
        CheckEightBitEvenFrames(true);
        if (encoding != eInterleavedRGB)
        {
            ComputeRotatedBufferSize();
            // A Bayer frame is turned band by band as it is demosaiced.
            if (!IsBayer(encoding))
            {
                RotateAllBuffers();
            }
        }
        const std::uint32_t planeCount = m_frameCount == 1 ? 3 : m_frameCount;
        if (!keep || !HasPlanes(m_rgb, planeCount, m_width, m_height))
        {
            m_rgb.Release();
            m_rgb = NewImage(planeCount, m_width, m_height);
        }
        std::uint8_t* red = m_rgb->GetPlane(0);
        std::uint8_t* green = m_rgb->GetPlane(1);
        std::uint8_t* blue = m_rgb->GetPlane(2);
        if (IsBayer(encoding))
        {
            DemosaicBayer(encoding, red, green, blue);
        }
        else if (encoding == eNoMosaic)
        {
            CopyUnmosaickedFrames();
        }
        else if (encoding == eMosaicView)
        {
            SplitMosaicView(red, green, blue);
        }
        else if (encoding == eInterleavedRGB)
        {
            SplitInterleavedRGB(red, green, blue);
        }
        else
        {
            Fail(kUnsupportedOrder);
        }
        if (encoding != eNoMosaic)
        {
            // Planes past blue (a chain of more than three frames) carry nothing of frame 0.
            for (std::uint32_t i = 3; i < planeCount; ++i)
            {
                std::memset(m_rgb->GetPlane(i), 0, std::size_t{m_width} * m_height);
            }
        }
        // Only a finished image is handed out again: a failure above leaves the flag clear.
        m_rgbComputed = true;
        return m_rgb;
    }
    catch (...)
    {
        throw WrapCurrentError<CDemosaicFilterError>(kFile, __LINE__, "Could not extract RGB image");
    }
}

CRefPtr<CBWfpImage> CDemosaicFilter::ToFloatImage(const std::uint8_t* plane, std::uint32_t width,
                                                  std::uint32_t height) const
{
    CRefPtr<CBWfpImage> image = new CBWfpImage();
    image->CreateImage(width, height);
    if (image->GetBuffer() == nullptr)
    {
        throw NewError(nullptr, kFile, __LINE__, "Out of memry allocating an image of %dx%d", width, height);
    }
    ISignalProcessingPrimitives::ConvertBufferFromTypeToType(plane, image->GetBuffer(),
                                                             static_cast<int>(std::size_t{width} * height));
    return image;
}

CRefPtr<CBWfpImage> CDemosaicFilter::GetFloatChannel(std::uint32_t index)
{
    if (!m_imageSet)
    {
        return nullptr;
    }
    try
    {
        CheckEightBitEvenFrames(false);
        ComputeRotatedBufferSize();
        if (m_rgbComputed)
        {
            if (index >= m_rgb->GetChannelCount())
            {
                throw NewError(nullptr, kFile, __LINE__, "Cannot extract channel %d from a %d channel image",
                               static_cast<int>(index), static_cast<int>(m_rgb->GetChannelCount()));
            }
            return ToFloatImage(m_rgb->GetPlane(index), m_rgb->GetWidth(), m_rgb->GetHeight());
        }
        RotateAllBuffers();
        const std::int32_t encoding = GetEffectiveColorEncoding();
        const std::uint8_t* source = nullptr;
        if (encoding == eNoMosaic)
        {
            if (index >= m_frameCount)
            {
                throw NewError(nullptr, kFile, __LINE__, "Cannot extract channel %d from a %d channel image",
                               static_cast<int>(index), static_cast<int>(m_frameCount));
            }
            source = m_frames[index].buffer;
        }
        else if (IsBayer(encoding))
        {
            // A Bayer frame has the three channels red, green and blue only.
            if (index > 2)
            {
                throw NewError(nullptr, kFile, __LINE__, "Cannot extract channel %d from a %d channel image",
                               static_cast<int>(index), 3);
            }
            CheckRowPairs();
            const SBayerLayout layout = BayerLayout(encoding);
            std::uint8_t* work = PrepareWorkPlane();
            if (index == 1)
            {
                DemosaicKernels::InterpolateGreen(Frame0(), work, m_width, m_height, layout.greenParity);
            }
            else
            {
                const bool red = index == 0;
                DemosaicKernels::InterpolateRedBlue(Frame0(), work, m_width, m_height,
                                                    red ? layout.redColumn : layout.blueColumn,
                                                    red ? layout.redRow : layout.blueRow);
            }
            source = work;
        }
        else
        {
            Fail(kUnsupportedOrder);
        }
        return ToFloatImage(source, m_width, m_height);
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(kFile, __LINE__, "Could not extract floating point image");
    }
}

CRefPtr<CBWfpImage> CDemosaicFilter::GetRawFloatImage()
{
    if (!m_imageSet)
    {
        return CRefPtr<CBWfpImage>(new CBWfpImage());
    }
    ComputeRotatedBufferSize();
    RotateBuffer(0);
    return ToFloatImage(Frame0(), m_width, m_height);
}

void CDemosaicFilter::GetRotatedFloatImage(CRefPtr<CBWfpImage>& out)
{
    if (!m_imageSet)
    {
        return;
    }
    CheckEightBitEvenFrames(false);
    ComputeRotatedBufferSize();
    RotateBuffer(0);
    out = ToFloatImage(Frame0(), m_width, m_height);
}

void CDemosaicFilter::GetRGBChannels(CRefPtr<CByteImage>& image)
{
    if (!m_imageSet)
    {
        return;
    }
    try
    {
        PrepareRotatedFrames();
        EnsureImage(image, m_frameCount, m_width, m_height);
        const std::uint32_t planeCount = image->GetChannelCount();
        if (planeCount > m_frameCount)
        {
            throw NewError(nullptr, kFile, __LINE__, "Dest image has %d ch., more than %d ch. input image.",
                           static_cast<int>(planeCount), static_cast<int>(m_frameCount));
        }
        for (std::uint32_t i = 0; i < planeCount; ++i)
        {
            std::memcpy(image->GetPlane(i), m_frames[i].buffer, std::size_t{m_width} * m_height);
        }
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(kFile, __LINE__, "Error in GetRGBChannels()");
    }
}

void CDemosaicFilter::GetRedImage(CRefPtr<CByteImage>& image)
{
    if (!m_imageSet)
    {
        return;
    }
    try
    {
        PrepareRotatedFrames();
        std::int32_t encoding = GetEffectiveColorEncoding();
        bool halfSize = encoding != eNoMosaic;
        if (m_optionsSet && m_option1)
        {
            if (encoding == eNoMosaic)
            {
                encoding = eGRBG;
            }
            halfSize = true;
        }
        const std::uint32_t width = halfSize ? m_width / 2 : m_width;
        const std::uint32_t height = halfSize ? m_height / 2 : m_height;
        EnsureImage(image, 1, width, height);
        if (encoding == eNoMosaic)
        {
            GetRGBChannels(image);
            return;
        }
        if (!IsBayer(encoding))
        {
            Fail(kUnsupportedOrder);
        }
        const SBayerLayout layout = BayerLayout(encoding);
        DemosaicKernels::ExtractSamples(Frame0(), m_width, m_height, layout.redColumn, layout.redRow,
                                        image->GetPlane(0));
    }
    catch (...)
    {
        throw WrapCurrentError<CDemosaicFilterError>(kFile, __LINE__,
                                                     "Could not extract Non-interlaced color channel image");
    }
}

void CDemosaicFilter::GetRedFloatImage(CRefPtr<CBWfpImage>& out)
{
    if (!m_imageSet)
    {
        out = nullptr;
        return;
    }
    CRefPtr<CByteImage> red;
    GetRedImage(red);
    out = ToFloatImage(red->GetPlane(0), red->GetWidth(), red->GetHeight());
}
