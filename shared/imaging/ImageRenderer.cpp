#include "shared/imaging/ImageRenderer.h"

#include "shared/imaging/IImage.h"
#include "shared/imaging/IImageProcessingPrimitives.h"
#include "shared/imaging/IMatrixProcessingPrimitives.h"
#include "shared/system/ValidatePointer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

namespace
{
constexpr const char* kFile = "ImageRenderer";

constexpr std::int32_t kRedId = eColorIdRed;
constexpr std::int32_t kGreenId = eColorIdGreen;
constexpr std::int32_t kBlueId = eColorIdBlue;

constexpr std::int32_t kCurveSrgb = 1;
constexpr std::int32_t kCurveSquareRoot = 4;
// 1 / 2.2 as the float literal the tone tables were always built with.
constexpr double kGammaExponent = 0.45454545454545453;

constexpr std::uint32_t kOutputs = 3;

// Rows: output red, green, blue; columns: the planes of ids 7, 4, 2.
constexpr std::array<float, 9> kImager0Matrix = {
    2.1008f,  -0.4773f, -0.5242f, //
    -0.7625f, 2.0339f,  -0.0479f, //
    -0.6101f, -1.0614f, 2.9791f,
};
constexpr std::array<std::int32_t, 3> kImager0Order = {kRedId, kGreenId, kBlueId};

// Rows: output red, green, blue; columns: the planes of ids 7, 4, 2, 1, 3, 5, 6.
constexpr std::array<float, 21> kImager1Matrix = {
    1.1181f, -0.1529f, 0.1456f,  -0.0171f, -0.6657f, 0.8621f,  -0.2579f, //
    0.2589f, 0.2749f,  -0.1448f, -0.5422f, 1.1504f,  0.8743f,  -0.9078f, //
    0.0304f, 0.0708f,  2.7941f,  -0.9665f, -0.3145f, -0.4877f, -0.0224f,
};
constexpr std::array<std::int32_t, 7> kImager1Order = {kRedId, kGreenId, kBlueId, 1, 3, 5, 6};

// A colour twist: each output is three coefficients times red, green, blue plus an offset.
using Twist = float[3][4];
using ConstTwist = const float[3][4];

// The seven-channel imager's twists for three-plane images. The far twist's offsets are in the units
// of the image; the 8-bit ones are the 16-bit ones divided by 256.
constexpr Twist kNearTwist = {
    {1.4371f, -0.0285f, -0.3834f, 0.0f},
    {-0.1628f, 1.3117f, -0.0731f, 0.0f},
    {-0.1172f, -0.3473f, 1.5636f, 0.0f},
};
constexpr Twist kFarTwist16 = {
    {1.436f, -0.0277f, -0.3856f, 72.2688f},
    {-0.1787f, 1.3241f, -0.1075f, 1119.7952f},
    {-0.0809f, -0.3755f, 1.6425f, -2561.9712f},
};
constexpr Twist kFarTwist8 = {
    {1.436f, -0.0277f, -0.3856f, 0.2823f},
    {-0.1787f, 1.3241f, -0.1075f, 4.3742f},
    {-0.0809f, -0.3755f, 1.6425f, -10.0077f},
};

// The depths the two twists were measured at.
constexpr double kNearDepth = 7.0;
constexpr double kFarDepth = 18.0;

double Srgb(double level)
{
    return level < 0.0031308 ? 12.92 * level : 1.055 * std::pow(level, 1.0 / 2.4) - 0.055;
}

// The tone curve at table entry index of an element type T; levels run from 0 to just below 1
// (the index divided by the entry count, not by the largest entry).
template <class T> double ToneLevel(std::uint32_t index, std::int32_t curve)
{
    constexpr double kEntries = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
    const double level = index / kEntries;
    if (curve == kCurveSrgb)
    {
        return Srgb(level);
    }
    if constexpr (sizeof(T) == 2)
    {
        if (curve == kCurveSquareRoot)
        {
            // A linear toe up to 17/256, where it meets the square root.
            constexpr std::uint32_t kToeEnd = 4352;
            return index < kToeEnd ? (static_cast<double>(index) / kToeEnd) * std::sqrt(17.0 / 256.0)
                                   : std::sqrt(level);
        }
    }
    return std::pow(level, kGammaExponent);
}

template <class T> std::unique_ptr<T[]> BuildToneTable(std::int32_t curve)
{
    constexpr std::uint32_t kEntries = static_cast<std::uint32_t>(std::numeric_limits<T>::max()) + 1;
    constexpr double kTop = std::numeric_limits<T>::max();
    auto table = std::make_unique<T[]>(kEntries);
    for (std::uint32_t i = 0; i < kEntries; ++i)
    {
        table[i] = static_cast<T>(ToneLevel<T>(i, curve) * kTop + 0.5);
    }
    return table;
}

// The factor that maps a stretched range onto the full scale: trunc(65280 / range) shifted right.
// Kept wider than 8 bits: ranges under 256 >> (2 - shift) need more, and cutting it to 8 bits
// wrapped narrow ranges onto arbitrary dark levels. An empty range maps everything to 0.
std::uint32_t StretchMultiplier(std::uint32_t range, std::uint32_t shift)
{
    return range == 0 ? 0 : (65280u / range) >> shift;
}

// The image as a planar image of its element type; null for every other class.
template <class T> CPlanarRGBImage<T>* AsPlanar(IImage<T>* image)
{
    return dynamic_cast<CPlanarRGBImage<T>*>(image);
}

int AsInt(std::uint32_t value)
{
    return static_cast<int>(value);
}

std::uint16_t ClampTo16(float value)
{
    if (!(value > 0.0f))
    {
        return 0;
    }
    return value >= 65535.0f ? 65535 : static_cast<std::uint16_t>(value);
}
template <class T> bool HasAllPlanes(const CPlanarRGBImage<T>& image)
{
    if (image.GetChannelCount() == 0)
    {
        return false;
    }
    for (std::uint32_t i = 0; i < image.GetChannelCount(); ++i)
    {
        if (!image.GetPlane(i))
        {
            return false;
        }
    }
    return true;
}

// The smallest and largest value over the planes.
void FindRange(const std::vector<const std::uint8_t*>& planes, int pitch, int width, int height,
               std::uint8_t& low, std::uint8_t& high)
{
    low = 255;
    high = 0;
    for (const std::uint8_t* plane : planes)
    {
        std::uint8_t value = 0;
        IImageProcessingPrimitives::FindMinValue(plane, pitch, width, height, &value);
        low = std::min(low, value);
        IImageProcessingPrimitives::FindMaxValue(plane, pitch, width, height, &value);
        high = std::max(high, value);
    }
}

// Stretches planes 0 to 2 of the source onto the full 8-bit range in the output: each value becomes
// (value - min) x factor / 64. The multiplication runs in a 16-bit scratch plane because the factor
// of a range under 64 exceeds 8 bits. False when the scratch plane cannot be had (already reported).
bool StretchCopy(const CPlanarRGBImage<std::uint8_t>& source, CPlanarRGBImage<std::uint8_t>& output)
{
    const int w = AsInt(source.GetWidth());
    const int h = AsInt(source.GetHeight());
    const int sourcePitch = AsInt(source.GetPitch());
    const int outputPitch = AsInt(output.GetPitch());
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    FindRange({source.GetPlane(0), source.GetPlane(1), source.GetPlane(2)}, sourcePitch, w, h, low, high);
    const auto factor = static_cast<std::uint16_t>(StretchMultiplier(high - low, 2));

    CRefPtr<CPlanarRGBImage<std::uint16_t>> scratch(new CPlanarRGBImage<std::uint16_t>(1));
    scratch->CreateImage(source.GetWidth(), source.GetHeight(), nullptr);
    if (!HasAllPlanes(*scratch))
    {
        return false;
    }
    std::uint16_t* wide = scratch->GetPlane(0);
    const int widePitch = AsInt(scratch->GetPitch());
    for (std::uint32_t k = 0; k < 3; ++k)
    {
        std::uint8_t* plane = output.GetPlane(k);
        IImageProcessingPrimitives::SubConstant(source.GetPlane(k), sourcePitch, low, plane, outputPitch, w,
                                                h, 0);
        IImageProcessingPrimitives::ConvertBufferFromTypeToType(plane, outputPitch, wide, widePitch, w, h);
        IImageProcessingPrimitives::MultiplyWithConstantInPlace(factor, wide, widePitch, w, h, 6);
        IImageProcessingPrimitives::ConvertBufferFromTypeToType(wide, widePitch, plane, outputPitch, w, h);
    }
    return true;
}
} // namespace

CImageRenderer::CImageRenderer()
{
    SetImager(0);
}

CImageRenderer::~CImageRenderer() = default;

void CImageRenderer::Reset()
{
    m_workingImage = nullptr;
    m_width = 0;
    m_height = 0;
}

void CImageRenderer::SetImager(std::int32_t imager)
{
    m_imager = imager;
    if (imager == 0)
    {
        m_colourOrder.assign(kImager0Order.begin(), kImager0Order.end());
        m_matrix.assign(kImager0Matrix.begin(), kImager0Matrix.end());
    }
    else if (imager == 1)
    {
        m_colourOrder.assign(kImager1Order.begin(), kImager1Order.end());
        m_matrix.assign(kImager1Matrix.begin(), kImager1Matrix.end());
    }
    else
    {
        throw NewError(nullptr, kFile, __LINE__, "Invalid Imager ID [%d].", imager);
    }
    m_outputs = kOutputs;
    m_inputs = static_cast<std::uint32_t>(m_colourOrder.size());
    m_requiredPlanes = m_inputs;
}

void CImageRenderer::SetDepth(double depth)
{
    m_depth = depth;
}

CRefPtr<IImage<std::uint8_t>> CImageRenderer::RenderCopy(const CRefPtr<IImage<std::uint8_t>>& input,
                                                         std::int32_t colourSpace, bool stretch, bool gamma)
{
    CPlanarRGBImage<std::uint8_t>* source = AsPlanar(input.Get());
    if (!source)
    {
        throw NewError(nullptr, kFile, __LINE__, "Empty Input Image into renderer");
    }
    if (source->GetChannelCount() < 3)
    {
        throw NewError(
            nullptr, kFile, __LINE__,
            "Render can operate only on 3+ color channel images, with 3 clor channel output image");
    }

    const std::uint32_t width = source->GetWidth();
    const std::uint32_t height = source->GetHeight();
    CRefPtr<CPlanarRGBImage<std::uint8_t>> output(new CPlanarRGBImage<std::uint8_t>(3));
    m_outputPlanes = 3;
    if (width == 0 || height == 0)
    {
        return output;
    }
    if (source->IsPadded())
    {
        output->CreatePaddedImage(width, height, nullptr);
    }
    else
    {
        output->CreateImage(width, height, nullptr);
    }
    if (!HasAllPlanes(*output))
    {
        // The image classes have already reported the shortage.
        return nullptr;
    }

    const int w = AsInt(width);
    const int h = AsInt(height);
    const int sourcePitch = AsInt(source->GetPitch());
    const int outputPitch = AsInt(output->GetPitch());
    if (stretch)
    {
        if (!StretchCopy(*source, *output))
        {
            return nullptr;
        }
    }
    else
    {
        for (std::uint32_t k = 0; k < 3; ++k)
        {
            IImageProcessingPrimitives::CopyImage(source->GetPlane(k), sourcePitch, output->GetPlane(k),
                                                  outputPitch, w, h);
        }
    }

    if (colourSpace == 1)
    {
        for (std::uint32_t k = 0; k < 3; ++k)
        {
            if (source->GetPlaneColorId(k) != m_colourOrder[k])
            {
                throw NewError(nullptr, kFile, __LINE__, "Cannot order. Wrong Color Order in input image.");
            }
        }
        std::uint8_t* planes[3] = {output->GetPlane(0), output->GetPlane(1), output->GetPlane(2)};
        Twist twist;
        SelectTwist(true, twist);
        IImageProcessingPrimitives::ColorTwistPlanarI(planes, outputPitch, w, h, twist);
    }
    else if (colourSpace != 0)
    {
        throw NewError(nullptr, kFile, __LINE__, "Unsupported color space for rendering.");
    }

    if (gamma)
    {
        ApplyToneTable(*output, m_toneTable8, m_toneTable8Curve, colourSpace);
    }
    return output;
}

void CImageRenderer::RenderInPlace(const CRefPtr<IImage<std::uint8_t>>& image, std::int32_t colourSpace,
                                   bool stretch, bool gamma, std::uint8_t blendHigh, std::uint8_t blendLow)
{
    CPlanarRGBImage<std::uint8_t>* target = AsPlanar(image.Get());
    if (!target)
    {
        throw NewError(nullptr, kFile, __LINE__, "Empty Input Image in renderer");
    }
    const std::uint32_t width = target->GetWidth();
    const std::uint32_t height = target->GetHeight();
    if (width == 0 || height == 0)
    {
        return;
    }

    const std::uint32_t channels = target->GetChannelCount();
    std::vector<std::uint8_t*> planes;
    for (std::size_t i = 0; i < m_requiredPlanes && i < m_colourOrder.size() && planes.size() < channels; ++i)
    {
        if (std::uint8_t* plane = target->GetPlaneByColorId(m_colourOrder[i]))
        {
            planes.push_back(plane);
        }
    }
    const auto found = static_cast<std::uint32_t>(planes.size());
    if (found != m_requiredPlanes)
    {
        if (found <= 1)
        {
            // Nothing to render from: a grey image only gets its tone curve.
            if (gamma)
            {
                ApplyToneTable(*target, m_toneTable8, m_toneTable8Curve, 0);
            }
            return;
        }
        if (found != 3)
        {
            throw NewError(nullptr, kFile, __LINE__, "Expecting at least %d color planes, found %d.",
                           AsInt(m_requiredPlanes), AsInt(found));
        }
    }

    PrepareWorkingImage(width, height, target->IsPadded(), found);
    FillWorkingImage(planes, target->GetPitch(), stretch);
    m_outputPlanes = found;

    const bool blend = blendHigh != 0 && colourSpace != 0 && found == 3 && channels == 3;
    if (blend)
    {
        PrepareUnrenderedCopy();
    }

    if (colourSpace == 1)
    {
        ApplyRenderMatrix(*m_workingImage);
    }
    else if (colourSpace != 0)
    {
        throw NewError(nullptr, kFile, __LINE__, "Unsupported color space rendering");
    }

    if (blend)
    {
        BlendUnrendered(m_workingImage.Get(), m_unrenderedCopy.Get(), blendHigh, blendLow);
    }

    if (m_outputPlanes < channels)
    {
        m_workingImage->ReleasePlanesFrom(m_outputPlanes);
        target->ReleasePlanesFrom(m_outputPlanes);
    }

    if (gamma)
    {
        ApplyToneTable(*m_workingImage, m_toneTable16, m_toneTable16Curve, colourSpace);
    }

    const int workingPitch = AsInt(m_workingImage->GetPitch());
    const int targetPitch = AsInt(target->GetPitch());
    for (std::uint32_t k = 0; k < m_outputPlanes; ++k)
    {
        std::uint8_t* plane = target->GetPlane(k);
        VALIDATE_POINTER_VX_v2(plane, 1);
        IImageProcessingPrimitives::ScaleBufferFromTypeToType(
            m_workingImage->GetPlane(k), workingPitch, plane, targetPitch, AsInt(width), AsInt(height), 0);
    }
}

void CImageRenderer::ApplyGamma16(const CRefPtr<IImage<std::uint16_t>>& image, std::int32_t curve)
{
    CPlanarRGBImage<std::uint16_t>* planar = AsPlanar(image.Get());
    if (!planar)
    {
        throw NewError(nullptr, kFile, __LINE__, "Empty Input mage into renderer");
    }
    ApplyToneTable(*planar, m_toneTable16, m_toneTable16Curve, curve);
}

void CImageRenderer::ApplyGamma8(const CRefPtr<IImage<std::uint8_t>>& image, std::int32_t curve)
{
    CPlanarRGBImage<std::uint8_t>* planar = AsPlanar(image.Get());
    if (!planar)
    {
        throw NewError(nullptr, kFile, __LINE__, "Empty Input mage into renderer");
    }
    ApplyToneTable(*planar, m_toneTable8, m_toneTable8Curve, curve);
}

template <class T>
void CImageRenderer::ApplyToneTable(CPlanarRGBImage<T>& image, std::unique_ptr<T[]>& table,
                                    std::int32_t& tableCurve, std::int32_t curve)
{
    if (!table || tableCurve != curve)
    {
        table.reset();
        table = BuildToneTable<T>(curve);
        tableCurve = curve;
    }
    const std::size_t width = image.GetWidth();
    const std::size_t height = image.GetHeight();
    const std::size_t rowElements = image.GetPitch() / sizeof(T);
    for (std::uint32_t i = 0; i < image.GetChannelCount(); ++i)
    {
        T* plane = image.GetPlane(i);
        if (!plane)
        {
            continue;
        }
        for (std::size_t y = 0; y < height; ++y)
        {
            T* row = plane + y * rowElements;
            for (std::size_t x = 0; x < width; ++x)
            {
                row[x] = table[row[x]];
            }
        }
    }
}

void CImageRenderer::PrepareWorkingImage(std::uint32_t width, std::uint32_t height, bool padded,
                                         std::uint32_t planes)
{
    if (m_workingImage && width == m_width && height == m_height && padded == m_padded &&
        m_workingImage->GetChannelCount() == planes && HasAllPlanes(*m_workingImage))
    {
        return;
    }
    m_width = width;
    m_height = height;
    m_padded = padded;
    m_workingImage = nullptr;
    try
    {
        m_workingImage = MakeWorkingImage(planes);
    }
    catch (...)
    {
        throw WrapCurrentError(kFile, __LINE__,
                               FormatText("Out of memory trying to create a %d x %d image with %d channels",
                                          AsInt(width), AsInt(height), AsInt(planes))
                                   .c_str());
    }
    if (!m_workingImage)
    {
        throw NewError(nullptr, kFile, __LINE__, "Out of memory while creating rendering image of size %dx%d",
                       AsInt(width), AsInt(height));
    }
}

CRefPtr<CImageRenderer::CWorkingImage> CImageRenderer::MakeWorkingImage(std::uint32_t planes) const
{
    CRefPtr<CWorkingImage> image(new CWorkingImage(planes));
    if (m_padded)
    {
        image->CreatePaddedImage(m_width, m_height, nullptr);
    }
    else
    {
        image->CreateImage(m_width, m_height, nullptr);
    }
    // A shortage has been reported by the image; the caller raises for the missing image.
    return HasAllPlanes(*image) ? image : nullptr;
}

void CImageRenderer::FillWorkingImage(const std::vector<std::uint8_t*>& planes, std::uint32_t pitch,
                                      bool stretch)
{
    const int w = AsInt(m_width);
    const int h = AsInt(m_height);
    const int sourcePitch = AsInt(pitch);
    const int workingPitch = AsInt(m_workingImage->GetPitch());
    if (!stretch)
    {
        for (std::size_t k = 0; k < planes.size(); ++k)
        {
            IImageProcessingPrimitives::ScaleBufferFromTypeToType(
                planes[k], sourcePitch, m_workingImage->GetPlane(k), workingPitch, w, h, 0);
        }
        return;
    }

    std::uint8_t low = 0;
    std::uint8_t high = 0;
    FindRange({planes.begin(), planes.end()}, sourcePitch, w, h, low, high);
    // The imager's black level: values this dark are black already.
    if (low < 3)
    {
        low = 0;
    }
    // Products stay at or below 32640; the shift then lands the top of the range on 65280.
    const auto factor = static_cast<std::uint16_t>(StretchMultiplier(high - low, 1));
    for (std::size_t k = 0; k < planes.size(); ++k)
    {
        std::uint16_t* working = m_workingImage->GetPlane(k);
        if (low != 0)
        {
            IImageProcessingPrimitives::SubConstantInPlace(low, planes[k], sourcePitch, w, h, 0);
        }
        IImageProcessingPrimitives::ConvertBufferFromTypeToType(planes[k], sourcePitch, working, workingPitch,
                                                                w, h);
        IImageProcessingPrimitives::MultiplyWithConstantInPlace(factor, working, workingPitch, w, h, 0);
        IImageProcessingPrimitives::LeftShiftInPlace(1, working, workingPitch, w, h);
    }
}

void CImageRenderer::PrepareUnrenderedCopy()
{
    const CWorkingImage& working = *m_workingImage;
    const bool reusable = m_unrenderedCopy && m_unrenderedCopy->GetWidth() == working.GetWidth() &&
                          m_unrenderedCopy->GetHeight() == working.GetHeight() &&
                          m_unrenderedCopy->GetPitch() == working.GetPitch() &&
                          m_unrenderedCopy->GetChannelCount() == 3 && HasAllPlanes(*m_unrenderedCopy);
    if (!reusable)
    {
        m_unrenderedCopy = nullptr;
        m_unrenderedCopy = MakeWorkingImage(3);
    }
    if (!m_unrenderedCopy)
    {
        throw NewError(nullptr, kFile, __LINE__, "Out of memory while creating rendering image of size %dx%d",
                       AsInt(m_width), AsInt(m_height));
    }
    for (std::uint32_t k = 0; k < 3; ++k)
    {
        IImageProcessingPrimitives::CopyImage(
            working.GetPlane(k), AsInt(working.GetPitch()), m_unrenderedCopy->GetPlane(k),
            AsInt(m_unrenderedCopy->GetPitch()), AsInt(m_width), AsInt(m_height));
    }
}

void CImageRenderer::ApplyRenderMatrix(CWorkingImage& image)
{
    try
    {
        const std::uint32_t count = image.GetChannelCount();
        if (count != m_inputs && count != 3)
        {
            throw NewError(
                nullptr, kFile, __LINE__,
                "Render matrix has incorrect size (%dx%d) relative to input image (%d color channels)",
                AsInt(m_inputs), AsInt(m_outputs), AsInt(count));
        }
        m_outputPlanes = count == 3 ? 3 : m_outputs;

        if (m_imager == 1 && count != 3)
        {
            MultiplyAllPlanes(image);
            return;
        }
        if (m_imager == 1)
        {
            const std::int32_t order[3] = {kRedId, kGreenId, kBlueId};
            for (std::uint32_t k = 0; k < 3; ++k)
            {
                if (image.GetPlaneColorId(k) != order[k])
                {
                    throw NewError(nullptr, kFile, __LINE__, "Wrong Color Order.");
                }
            }
        }
        Twist twist;
        SelectTwist(false, twist);
        std::uint16_t* planes[3] = {image.GetPlane(0), image.GetPlane(1), image.GetPlane(2)};
        IImageProcessingPrimitives::ColorTwistPlanarI(
            planes, AsInt(image.GetPitch()), AsInt(image.GetWidth()), AsInt(image.GetHeight()), twist);
    }
    catch (...)
    {
        throw WrapCurrentError(kFile, __LINE__, "Error applying rendering matrix.", EComText::Append,
                               EUnknownText::Short);
    }
}

void CImageRenderer::MultiplyAllPlanes(CWorkingImage& image) const
{
    const std::uint32_t count = image.GetChannelCount();
    if (count < m_requiredPlanes)
    {
        throw NewError(nullptr, kFile, __LINE__, "We need %d image planes for rendering. We have only %d.",
                       AsInt(m_requiredPlanes), AsInt(count));
    }
    std::vector<std::uint16_t*> planes(count);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        planes[i] = image.GetPlane(i);
        if (!planes[i])
        {
            throw NewError(nullptr, kFile, __LINE__, "NULL memory pointer for image plane %d", AsInt(i));
        }
    }

    const int inputs = AsInt(m_inputs);
    const int rowStride = inputs * static_cast<int>(sizeof(float));
    const int elementStride = sizeof(float);
    const std::size_t elements =
        static_cast<std::size_t>(image.GetHeight()) * image.GetPitch() / sizeof(std::uint16_t);
    std::vector<float> values(count);
    float results[kOutputs] = {};
    for (std::size_t j = 0; j < elements; ++j)
    {
        for (std::uint32_t i = 0; i < count; ++i)
        {
            values[i] = planes[i][j];
        }
        IMatrixProcessingPrimitives::Mul(m_matrix.data(), rowStride, elementStride, inputs, AsInt(m_outputs),
                                         values.data(), elementStride, inputs, results, elementStride);
        for (std::uint32_t r = 0; r < kOutputs; ++r)
        {
            planes[r][j] = ClampTo16(results[r]);
        }
    }
}

void CImageRenderer::BlendUnrendered(CWorkingImage* rendered, const CWorkingImage* unrendered,
                                     std::uint8_t high, std::uint8_t low) const
{
    if (m_outputPlanes != 3 || !rendered || !unrendered)
    {
        return;
    }
    if (rendered->GetWidth() != unrendered->GetWidth() || rendered->GetHeight() != unrendered->GetHeight() ||
        rendered->GetPitch() != unrendered->GetPitch() || rendered->GetChannelCount() != 3 ||
        unrendered->GetChannelCount() != 3 || !HasAllPlanes(*rendered) || !HasAllPlanes(*unrendered))
    {
        return;
    }

    std::uint16_t* out[3] = {rendered->GetPlane(0), rendered->GetPlane(1), rendered->GetPlane(2)};
    const std::uint16_t* in[3] = {unrendered->GetPlane(0), unrendered->GetPlane(1), unrendered->GetPlane(2)};
    const std::size_t rowElements = rendered->GetPitch() / sizeof(std::uint16_t);
    for (std::size_t y = 0; y < rendered->GetHeight(); ++y)
    {
        const std::size_t rowStart = y * rowElements;
        for (std::size_t j = rowStart; j < rowStart + rendered->GetWidth(); ++j)
        {
            // The thresholds are compared with the 16-bit mean as they stand.
            const std::uint32_t mean = (std::uint32_t{out[0][j]} + out[1][j] + out[2][j]) / 3;
            if (mean >= high)
            {
                continue;
            }
            if (low < mean)
            {
                const float weight = static_cast<float>(high - mean) / static_cast<float>(high - low);
                for (int c = 0; c < 3; ++c)
                {
                    out[c][j] = static_cast<std::uint16_t>(in[c][j] * weight + out[c][j] * (1.0f - weight));
                }
            }
            else
            {
                for (int c = 0; c < 3; ++c)
                {
                    out[c][j] = in[c][j];
                }
            }
        }
    }
}

void CImageRenderer::SelectTwist(bool eightBit, float (&twist)[3][4]) const
{
    const auto copy = [&twist](ConstTwist& from)
    {
        for (int r = 0; r < 3; ++r)
        {
            std::copy(std::begin(from[r]), std::end(from[r]), std::begin(twist[r]));
        }
    };
    if (m_imager == 0)
    {
        // The three-channel imager's matrix as a twist without offsets.
        for (int r = 0; r < 3; ++r)
        {
            std::copy_n(m_matrix.begin() + r * 3, 3, std::begin(twist[r]));
            twist[r][3] = 0.0f;
        }
    }
    else if (m_imager == 1)
    {
        const bool nearer = std::fabs(m_depth - kFarDepth) > std::fabs(m_depth - kNearDepth);
        copy(nearer ? kNearTwist : (eightBit ? kFarTwist8 : kFarTwist16));
    }
    else
    {
        throw NewError(nullptr, kFile, __LINE__, "Unknown sensor ID (%d).", m_imager);
    }
}
