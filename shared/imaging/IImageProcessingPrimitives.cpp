#include "shared/imaging/IImageProcessingPrimitives.h"

#include "shared/imaging/ISignalProcessingPrimitives.h"
#include "shared/imaging/PrimitivesSupport.h"
#include "shared/system/ValidatePointer.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace primitives;

namespace
{
constexpr std::size_t kRowAlignment = 32;

// A region needs its sizes; each buffer its pointer and a step that holds a row of it.
void CheckRegion(const char* operation, int width, int height)
{
    if (width < 1 || height < 1)
    {
        Fail(kImage, operation);
    }
}

void CheckBuffer(const char* operation, const void* buffer, int step, int width, std::size_t pixelBytes)
{
    if (!buffer || step < 1 || static_cast<std::size_t>(step) < static_cast<std::size_t>(width) * pixelBytes)
    {
        Fail(kImage, operation);
    }
}

template <class S, class D>
void CheckPair(const char* operation, const S* src, int srcStep, const D* dst, int dstStep, int width,
               int height, int channels = 1)
{
    CheckRegion(operation, width, height);
    CheckBuffer(operation, src, srcStep, width, sizeof(S) * channels);
    CheckBuffer(operation, dst, dstStep, width, sizeof(D) * channels);
}

template <class T> void CheckSingle(const char* operation, const T* buffer, int step, int width, int height)
{
    CheckRegion(operation, width, height);
    CheckBuffer(operation, buffer, step, width, sizeof(T));
}

// op(sourceRow, destinationRow) for every row of a region.
template <class S, class D, class RowOp>
void EachRow(const S* src, int srcStep, D* dst, int dstStep, int height, RowOp op)
{
    for (int y = 0; y < height; ++y)
    {
        op(Row(src, srcStep, y), Row(dst, dstStep, y));
    }
}

// Copies width bytes per row, every srcStride-th source byte to every dstStride-th destination
// byte: between planes and the channels of interleaved images (a channel pointer may sit inside the
// first pixel; the row is still checked for whole pixels).
void CopyStrided(const char* operation, const std::uint8_t* src, int srcStep, int srcStride,
                 std::uint8_t* dst, int dstStep, int dstStride, int width, int height)
{
    CheckRegion(operation, width, height);
    CheckBuffer(operation, src, srcStep, width, static_cast<std::size_t>(srcStride));
    CheckBuffer(operation, dst, dstStep, width, static_cast<std::size_t>(dstStride));
    EachRow(src, srcStep, dst, dstStep, height,
            [=](const std::uint8_t* s, std::uint8_t* d)
            {
                for (int x = 0; x < width; ++x)
                {
                    d[x * dstStride] = s[x * srcStride];
                }
            });
}

template <class T> void Set(const char* operation, T value, T* dst, int step, int width, int height)
{
    CheckSingle(operation, dst, step, width, height);
    for (int y = 0; y < height; ++y)
    {
        T* row = Row(dst, step, y);
        for (int x = 0; x < width; ++x)
        {
            row[x] = value;
        }
    }
}

template <class T> void Copy(const T* src, int srcStep, T* dst, int dstStep, int width, int height)
{
    CheckPair("CopyImage", src, srcStep, dst, dstStep, width, height);
    const std::size_t bytes = static_cast<std::size_t>(width) * sizeof(T);
    EachRow(src, srcStep, dst, dstStep, height, [bytes](const T* s, T* d) { std::memmove(d, s, bytes); });
}

template <class S, class D, class Map>
void Convert(const char* operation, const S* src, int srcStep, D* dst, int dstStep, int width, int height,
             Map map)
{
    CheckPair(operation, src, srcStep, dst, dstStep, width, height);
    EachRow(src, srcStep, dst, dstStep, height,
            [width, map](const S* s, D* d)
            {
                for (int x = 0; x < width; ++x)
                {
                    d[x] = map(s[x]);
                }
            });
}

// The scaled integer forms: exact(sourceRow, x) gives the exact int32 result of pixel x.
template <class S, class D, class Exact>
void ScaledImage(const char* operation, const S* src, int srcStep, D* dst, int dstStep, int width, int height,
                 int scale, Exact exact)
{
    CheckPair(operation, src, srcStep, dst, dstStep, width, height);
    if (!ScaleInRange(scale))
    {
        Fail(kImage, operation);
    }
    EachRow(src, srcStep, dst, dstStep, height,
            [&](const S* s, D* d) { StoreScaled(d, width, scale, [&](int x) { return exact(s, d, x); }); });
}

template <class Pick>
void FindExtreme(const char* operation, const std::uint8_t* src, int step, int width, int height,
                 std::uint8_t* value, std::uint8_t start, Pick pick)
{
    CheckSingle(operation, src, step, width, height);
    if (!value)
    {
        Fail(kImage, operation);
    }
    std::uint8_t best = start;
    for (int y = 0; y < height; ++y)
    {
        const std::uint8_t* row = Row(src, step, y);
        for (int x = 0; x < width; ++x)
        {
            best = pick(best, row[x]);
        }
    }
    *value = best;
}

template <class T> void Mirror(T* srcDst, int step, int width, int height, int axis, int channels)
{
    const std::size_t rowBytes = static_cast<std::size_t>(width) * channels * sizeof(T);
    if (axis == IImageProcessingPrimitives::kAxisHorizontal)
    {
        std::vector<std::uint8_t> swap(rowBytes);
        for (int y = 0; y < height / 2; ++y)
        {
            T* top = Row(srcDst, step, y);
            T* bottom = Row(srcDst, step, height - 1 - y);
            std::memcpy(swap.data(), top, rowBytes);
            std::memcpy(top, bottom, rowBytes);
            std::memcpy(bottom, swap.data(), rowBytes);
        }
        return;
    }
    for (int y = 0; y < height; ++y)
    {
        T* row = Row(srcDst, step, y);
        for (int left = 0, right = width - 1; left < right; ++left, --right)
        {
            for (int c = 0; c < channels; ++c)
            {
                std::swap(row[left * channels + c], row[right * channels + c]);
            }
        }
    }
}

void CheckMirror(const void* srcDst, int step, int width, int height, int axis, std::size_t pixelBytes)
{
    CheckRegion("MirrorImage", width, height);
    CheckBuffer("MirrorImage", srcDst, step, width, pixelBytes);
    if (axis != IImageProcessingPrimitives::kAxisHorizontal &&
        axis != IImageProcessingPrimitives::kAxisVertical)
    {
        Fail(kImage, "MirrorImage");
    }
}

// ---- Resampling ---------------------------------------------------------------------------------

[[noreturn]] void FailResize(int status)
{
    throw NewError<CPerformancePrimitivesError>(nullptr, "IImageProcessingPrimitives", __LINE__,
                                                "IPP Error %d in IImageProcessingPrimitives::ResizeImage",
                                                status);
}

// Cubic convolution (Keys, a = -0.5) at distance d: reproduces linear ramps and keeps a constant
// image constant; the platform's own cubic kernel is not published, so this documented one stands in.
float Cubic(float d)
{
    constexpr float a = -0.5f;
    d = std::fabs(d);
    if (d <= 1.0f)
    {
        return ((a + 2.0f) * d - (a + 3.0f)) * d * d + 1.0f;
    }
    if (d < 2.0f)
    {
        return ((a * d - 5.0f * a) * d + 8.0f * a) * d - 4.0f * a;
    }
    return 0.0f;
}

// The source taps of every destination coordinate along one axis: count taps per coordinate,
// indices relative to the rectangle's start and clamped inside it.
struct SAxisTaps
{
    int count = 0;
    std::vector<int> index;
    std::vector<float> weight;
};

SAxisTaps MakeTaps(int destination, int sourceLength, double factor, int interpolation)
{
    SAxisTaps taps;
    taps.count = interpolation == IImageProcessingPrimitives::kInterpolationNearest  ? 1
                 : interpolation == IImageProcessingPrimitives::kInterpolationLinear ? 2
                                                                                     : 4;
    taps.index.resize(static_cast<std::size_t>(destination) * taps.count);
    taps.weight.resize(taps.index.size());
    const auto clampIndex = [sourceLength](long long i)
    { return static_cast<int>(std::clamp<long long>(i, 0, sourceLength - 1)); };
    for (int i = 0; i < destination; ++i)
    {
        const double s = (i + 0.5) / factor - 0.5;
        const double base = std::floor(s);
        const float t = static_cast<float>(s - base);
        const long long b = static_cast<long long>(base);
        int* index = &taps.index[static_cast<std::size_t>(i) * taps.count];
        float* weight = &taps.weight[static_cast<std::size_t>(i) * taps.count];
        if (taps.count == 1)
        {
            index[0] = clampIndex(static_cast<long long>(std::floor(s + 0.5)));
            weight[0] = 1.0f;
        }
        else if (taps.count == 2)
        {
            index[0] = clampIndex(b);
            index[1] = clampIndex(b + 1);
            weight[0] = 1.0f - t;
            weight[1] = t;
        }
        else
        {
            for (int k = 0; k < 4; ++k)
            {
                index[k] = clampIndex(b - 1 + k);
                weight[k] = Cubic(t - static_cast<float>(k - 1));
            }
        }
    }
    return taps;
}

template <class T> T StoreSample(float v)
{
    if constexpr (std::is_floating_point_v<T>)
    {
        return v;
    }
    else
    {
        return static_cast<T>(std::clamp(v, 0.0f, 255.0f) + 0.5f);
    }
}

template <class T>
void Resize(const T* src, int srcWidth, int srcHeight, int srcStep, SPrimitivesRect rect, T* dst, int dstStep,
            int dstWidth, int dstHeight, double xFactor, double yFactor, int interpolation, int channels)
{
    if (!src || !dst)
    {
        FailResize(IImageProcessingPrimitives::kStatusNullPointer);
    }
    if (channels != 1 && channels != 3 && channels != 4)
    {
        FailResize(IImageProcessingPrimitives::kStatusChannelError);
    }
    if (srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1 || rect.width < 1 || rect.height < 1 ||
        rect.x < 0 || rect.y < 0 || rect.x > srcWidth - rect.width || rect.y > srcHeight - rect.height)
    {
        FailResize(IImageProcessingPrimitives::kStatusSizeError);
    }
    const std::size_t pixelBytes = sizeof(T) * channels;
    if (srcStep < 1 || dstStep < 1 || static_cast<std::size_t>(srcStep) < srcWidth * pixelBytes ||
        static_cast<std::size_t>(dstStep) < dstWidth * pixelBytes)
    {
        FailResize(IImageProcessingPrimitives::kStatusStepError);
    }
    if (!(xFactor > 0.0) || !(yFactor > 0.0) || !std::isfinite(xFactor) || !std::isfinite(yFactor))
    {
        FailResize(IImageProcessingPrimitives::kStatusResizeFactorError);
    }
    if (interpolation != IImageProcessingPrimitives::kInterpolationNearest &&
        interpolation != IImageProcessingPrimitives::kInterpolationLinear &&
        interpolation != IImageProcessingPrimitives::kInterpolationCubic)
    {
        FailResize(IImageProcessingPrimitives::kStatusInterpolationError);
    }
    try
    {
        const SAxisTaps columns = MakeTaps(dstWidth, rect.width, xFactor, interpolation);
        const SAxisTaps rows = MakeTaps(dstHeight, rect.height, yFactor, interpolation);
        const int values = rect.width * channels;
        std::vector<float> line(static_cast<std::size_t>(values));
        const T* origin = Row(src, srcStep, rect.y) + static_cast<std::ptrdiff_t>(rect.x) * channels;
        for (int j = 0; j < dstHeight; ++j)
        {
            // Vertical pass into one line of the rectangle's width, then the horizontal pass.
            const int* rowIndex = &rows.index[static_cast<std::size_t>(j) * rows.count];
            const float* rowWeight = &rows.weight[static_cast<std::size_t>(j) * rows.count];
            std::fill(line.begin(), line.end(), 0.0f);
            for (int k = 0; k < rows.count; ++k)
            {
                const T* s = Row(origin, srcStep, rowIndex[k]);
                const float w = rowWeight[k];
                float* l = line.data();
                for (int v = 0; v < values; ++v)
                {
                    l[v] += w * static_cast<float>(s[v]);
                }
            }
            T* d = Row(dst, dstStep, j);
            for (int i = 0; i < dstWidth; ++i)
            {
                const int* colIndex = &columns.index[static_cast<std::size_t>(i) * columns.count];
                const float* colWeight = &columns.weight[static_cast<std::size_t>(i) * columns.count];
                for (int c = 0; c < channels; ++c)
                {
                    float sum = 0.0f;
                    for (int k = 0; k < columns.count; ++k)
                    {
                        sum += colWeight[k] * line[static_cast<std::size_t>(colIndex[k]) * channels + c];
                    }
                    d[i * channels + c] = StoreSample<T>(sum);
                }
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        FailResize(IImageProcessingPrimitives::kStatusMemoryError);
    }
}

// ---- Neighbourhood filters ----------------------------------------------------------------------

// Separable integer smoothing: weights taps (sum 2^shift) in both directions, rounded half up.
void SmoothSeparable(const std::uint8_t* src, int srcStep, std::uint8_t* dst, int dstStep, int width,
                     int height, const int* taps, int radius, int shift)
{
    const int span = width + 2 * radius;
    std::vector<std::int32_t> column(static_cast<std::size_t>(span));
    const std::int32_t round = std::int32_t{1} << (shift - 1);
    for (int y = 0; y < height; ++y)
    {
        std::fill(column.begin(), column.end(), 0);
        for (int k = -radius; k <= radius; ++k)
        {
            const std::uint8_t* s = Row(src, srcStep, y + k) - radius;
            const std::int32_t w = taps[k + radius];
            std::int32_t* c = column.data();
            for (int x = 0; x < span; ++x)
            {
                c[x] += w * s[x];
            }
        }
        std::uint8_t* d = Row(dst, dstStep, y);
        for (int x = 0; x < width; ++x)
        {
            std::int32_t sum = 0;
            for (int k = 0; k <= 2 * radius; ++k)
            {
                sum += taps[k] * column[static_cast<std::size_t>(x + k)];
            }
            d[x] = static_cast<std::uint8_t>(std::clamp((sum + round) >> shift, 0, 255));
        }
    }
}

// Weighted sums along rows (dx 1) or columns (dy 1) of a float image.
void FilterLine(const char* operation, const float* src, int srcStep, float* dst, int dstStep, int width,
                int height, const float* kernel, int kernelSize, int anchor, bool alongRow)
{
    CheckPair(operation, src, srcStep, dst, dstStep, width, height);
    if (!kernel || kernelSize < 1 || anchor < 0 || anchor >= kernelSize)
    {
        Fail(kImage, operation);
    }
    for (int y = 0; y < height; ++y)
    {
        float* d = Row(dst, dstStep, y);
        for (int x = 0; x < width; ++x)
        {
            d[x] = 0.0f;
        }
        for (int k = 0; k < kernelSize; ++k)
        {
            const int offset = anchor - k;
            const float* s = alongRow ? Row(src, srcStep, y) + offset : Row(src, srcStep, y + offset);
            const float w = kernel[k];
            for (int x = 0; x < width; ++x)
            {
                d[x] += w * s[x];
            }
        }
    }
}

template <class T> void Twist(T* const* planes, int step, int width, int height, const float twist[3][4])
{
    CheckRegion("ColorTwistPlanarI", width, height);
    if (!planes || !twist)
    {
        Fail(kImage, "ColorTwistPlanarI");
    }
    for (int p = 0; p < 3; ++p)
    {
        CheckBuffer("ColorTwistPlanarI", planes[p], step, width, sizeof(T));
    }
    constexpr float hi = static_cast<float>(std::numeric_limits<T>::max());
    // Adding and taking away 2^23 rounds a float in 0..2^23 to nearest, ties to even.
    constexpr float magic = 8388608.0f;
    // Local copies: stores through the 8-bit planes could otherwise alias the coefficients and keep
    // the loop from being vectorised.
    float m[3][4];
    std::memcpy(m, twist, sizeof(m));
    const auto result = [&](int k, float a, float b, float c) {
        return (std::min(std::max(m[k][0] * a + m[k][1] * b + m[k][2] * c + m[k][3], 0.0f), hi) + magic) -
               magic;
    };
    for (int y = 0; y < height; ++y)
    {
        T* c0 = Row(planes[0], step, y);
        T* c1 = Row(planes[1], step, y);
        T* c2 = Row(planes[2], step, y);
        for (int x = 0; x < width; ++x)
        {
            const float a = c0[x];
            const float b = c1[x];
            const float c = c2[x];
            c0[x] = static_cast<T>(result(0, a, b, c));
            c1[x] = static_cast<T>(result(1, a, b, c));
            c2[x] = static_cast<T>(result(2, a, b, c));
        }
    }
}
} // namespace

void* IImageProcessingPrimitives::MallocImageBytes(std::size_t rowBytes, std::size_t height,
                                                   int* step) noexcept
{
    if (!step || rowBytes == 0 || height == 0)
    {
        return nullptr;
    }
    const std::size_t padded = (rowBytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    if (padded > ISignalProcessingPrimitives::kMaxBufferBytes / height)
    {
        return nullptr;
    }
    void* buffer = ISignalProcessingPrimitives::MallocBytes(padded * height);
    if (buffer)
    {
        *step = static_cast<int>(padded);
    }
    return buffer;
}

void IImageProcessingPrimitives::SetImage(std::uint8_t value, std::uint8_t* dst, int step, int width,
                                          int height)
{
    Set("SetImage", value, dst, step, width, height);
}
void IImageProcessingPrimitives::SetImage(float value, float* dst, int step, int width, int height)
{
    Set("SetImage", value, dst, step, width, height);
}

void IImageProcessingPrimitives::CopyImage(const std::uint8_t* src, int srcStep, std::uint8_t* dst,
                                           int dstStep, int width, int height)
{
    Copy(src, srcStep, dst, dstStep, width, height);
}
void IImageProcessingPrimitives::CopyImage(const std::int16_t* src, int srcStep, std::int16_t* dst,
                                           int dstStep, int width, int height)
{
    Copy(src, srcStep, dst, dstStep, width, height);
}
void IImageProcessingPrimitives::CopyImage(const std::uint16_t* src, int srcStep, std::uint16_t* dst,
                                           int dstStep, int width, int height)
{
    Copy(src, srcStep, dst, dstStep, width, height);
}
void IImageProcessingPrimitives::CopyImage(const float* src, int srcStep, float* dst, int dstStep, int width,
                                           int height)
{
    Copy(src, srcStep, dst, dstStep, width, height);
}

void IImageProcessingPrimitives::CopyToSelectedChannel(const std::uint8_t* const* planes, int srcStep,
                                                       std::uint8_t* dst, int dstStep, int width, int height,
                                                       int channels)
{
    if (!planes || (channels != 3 && channels != 4))
    {
        Fail(kImage, "CopyToSelectedChannel");
    }
    for (int c = 0; c < channels; ++c)
    {
        CopyStrided("CopyToSelectedChannel", planes[c], srcStep, 1, dst ? dst + c : nullptr, dstStep,
                    channels, width, height);
    }
}

void IImageProcessingPrimitives::CopyToSelectedChannel(const std::uint8_t* src, int srcStep,
                                                       std::uint8_t* dstChannel, int dstStep, int width,
                                                       int height)
{
    CopyStrided("CopyToSelectedChannel", src, srcStep, 1, dstChannel, dstStep, 3, width, height);
}

void IImageProcessingPrimitives::CopySelectedChannel(const std::uint8_t* srcChannel, int srcStep,
                                                     std::uint8_t* dst, int dstStep, int width, int height)
{
    CopyStrided("CopySelectedChannel", srcChannel, srcStep, 3, dst, dstStep, 1, width, height);
}

void IImageProcessingPrimitives::ConvertBufferFromTypeToType(const std::uint8_t* src, int srcStep, float* dst,
                                                             int dstStep, int width, int height)
{
    Convert("ConvertBufferFromTypeToType", src, srcStep, dst, dstStep, width, height,
            [](std::uint8_t v) { return static_cast<float>(v); });
}
void IImageProcessingPrimitives::ConvertBufferFromTypeToType(const std::uint16_t* src, int srcStep,
                                                             float* dst, int dstStep, int width, int height)
{
    Convert("ConvertBufferFromTypeToType", src, srcStep, dst, dstStep, width, height,
            [](std::uint16_t v) { return static_cast<float>(v); });
}
void IImageProcessingPrimitives::ConvertBufferFromTypeToType(const std::uint16_t* src, int srcStep,
                                                             std::uint8_t* dst, int dstStep, int width,
                                                             int height)
{
    Convert("ConvertBufferFromTypeToType", src, srcStep, dst, dstStep, width, height,
            [](std::uint16_t v) { return static_cast<std::uint8_t>(std::min<std::uint16_t>(v, 255)); });
}
void IImageProcessingPrimitives::ConvertBufferFromTypeToType(const std::uint8_t* src, int srcStep,
                                                             std::uint16_t* dst, int dstStep, int width,
                                                             int height)
{
    Convert("ConvertBufferFromTypeToType", src, srcStep, dst, dstStep, width, height,
            [](std::uint8_t v) { return static_cast<std::uint16_t>(v); });
}
void IImageProcessingPrimitives::ConvertBufferFromTypeToType(const float* src, int srcStep, std::uint8_t* dst,
                                                             int dstStep, int width, int height,
                                                             int roundMode)
{
    CheckPair("ConvertBufferFromTypeToType", src, srcStep, dst, dstStep, width, height);
    if (roundMode != 0 && roundMode != 1)
    {
        Fail(kImage, "ConvertBufferFromTypeToType");
    }
    EachRow(src, srcStep, dst, dstStep, height,
            [=](const float* s, std::uint8_t* d) { ConvertFloat(s, d, width, roundMode, 0); });
}

void IImageProcessingPrimitives::ScaleBufferFromTypeToType(const std::uint8_t* src, int srcStep,
                                                           std::uint16_t* dst, int dstStep, int width,
                                                           int height, int /*hint*/)
{
    Convert("ScaleBufferFromTypeToType", src, srcStep, dst, dstStep, width, height,
            [](std::uint8_t v) { return static_cast<std::uint16_t>(v * 257); });
}
void IImageProcessingPrimitives::ScaleBufferFromTypeToType(const std::uint16_t* src, int srcStep,
                                                           std::uint8_t* dst, int dstStep, int width,
                                                           int height, int /*hint*/)
{
    Convert("ScaleBufferFromTypeToType", src, srcStep, dst, dstStep, width, height,
            [](std::uint16_t v) { return static_cast<std::uint8_t>((v - (v >> 8) + 128) >> 8); });
}

void IImageProcessingPrimitives::ComputeImageMean(const std::uint8_t* src, int step, int width, int height,
                                                  double* mean)
{
    CheckSingle("ComputeImageMean", src, step, width, height);
    if (!mean)
    {
        Fail(kImage, "ComputeImageMean");
    }
    std::uint64_t sum = 0;
    for (int y = 0; y < height; ++y)
    {
        const std::uint8_t* row = Row(src, step, y);
        std::uint32_t rowSum = 0;
        for (int x = 0; x < width; ++x)
        {
            rowSum += row[x];
        }
        sum += rowSum;
    }
    *mean = static_cast<double>(sum) / (static_cast<double>(width) * height);
}

void IImageProcessingPrimitives::ComputeImageMeanAndStdDev(const float* src, int step, int width, int height,
                                                           double* mean, double* stdDev)
{
    CheckSingle("ComputeImageMeanAndStdDev", src, step, width, height);
    if (!mean || !stdDev)
    {
        Fail(kImage, "ComputeImageMeanAndStdDev");
    }
    const double n = static_cast<double>(width) * height;
    double sum = 0.0;
    for (int y = 0; y < height; ++y)
    {
        const float* row = Row(src, step, y);
        for (int x = 0; x < width; ++x)
        {
            sum += row[x];
        }
    }
    const double m = sum / n;
    double squares = 0.0;
    for (int y = 0; y < height; ++y)
    {
        const float* row = Row(src, step, y);
        for (int x = 0; x < width; ++x)
        {
            const double d = row[x] - m;
            squares += d * d;
        }
    }
    *mean = m;
    *stdDev = std::sqrt(squares / n);
}

void IImageProcessingPrimitives::ComputeHistogramEven(const std::uint8_t* src, int step, int width,
                                                      int height, std::int32_t* histogram,
                                                      std::int32_t* levels, int levelCount,
                                                      std::int32_t lower, std::int32_t upper)
{
    constexpr const char* kOperation = "ComputeHistogramEven";
    CheckSingle(kOperation, src, step, width, height);
    if (!histogram || !levels || levelCount < 2 || upper <= lower)
    {
        Fail(kImage, kOperation);
    }
    const std::int64_t range = std::int64_t{upper} - lower;
    for (int k = 0; k < levelCount; ++k)
    {
        levels[k] = static_cast<std::int32_t>(lower + k * range / (levelCount - 1));
    }
    // Each of the 256 values falls into at most one bin.
    int bin[256];
    for (int v = 0; v < 256; ++v)
    {
        bin[v] = -1;
        for (int k = 0; k + 1 < levelCount; ++k)
        {
            if (levels[k] <= v && v < levels[k + 1])
            {
                bin[v] = k;
                break;
            }
        }
    }
    std::int64_t counts[256] = {};
    for (int y = 0; y < height; ++y)
    {
        const std::uint8_t* row = Row(src, step, y);
        for (int x = 0; x < width; ++x)
        {
            ++counts[row[x]];
        }
    }
    for (int k = 0; k + 1 < levelCount; ++k)
    {
        histogram[k] = 0;
    }
    for (int v = 0; v < 256; ++v)
    {
        if (bin[v] >= 0)
        {
            histogram[bin[v]] += static_cast<std::int32_t>(counts[v]);
        }
    }
}

void IImageProcessingPrimitives::FindMaxValue(const std::uint8_t* src, int step, int width, int height,
                                              std::uint8_t* value)
{
    FindExtreme("FindMaxValue", src, step, width, height, value, 0,
                [](std::uint8_t a, std::uint8_t b) { return std::max(a, b); });
}

void IImageProcessingPrimitives::FindMinValue(const std::uint8_t* src, int step, int width, int height,
                                              std::uint8_t* value)
{
    FindExtreme("FindMinValue", src, step, width, height, value, 255,
                [](std::uint8_t a, std::uint8_t b) { return std::min(a, b); });
}

void IImageProcessingPrimitives::MirrorImage(std::uint8_t* srcDst, int step, int width, int height, int axis,
                                             int channels)
{
    if (channels != 1 && channels != 3 && channels != 4)
    {
        Fail(kImage, "MirrorImage");
    }
    CheckMirror(srcDst, step, width, height, axis, static_cast<std::size_t>(channels));
    Mirror(srcDst, step, width, height, axis, channels);
}

void IImageProcessingPrimitives::MirrorImage(float* srcDst, int step, int width, int height, int axis)
{
    CheckMirror(srcDst, step, width, height, axis, sizeof(float));
    Mirror(srcDst, step, width, height, axis, 1);
}

void IImageProcessingPrimitives::ResizeImage(const std::uint8_t* src, int srcWidth, int srcHeight,
                                             int srcStep, SPrimitivesRect srcRect, std::uint8_t* dst,
                                             int dstStep, int dstWidth, int dstHeight, double xFactor,
                                             double yFactor, int interpolation, int channels)
{
    Resize(src, srcWidth, srcHeight, srcStep, srcRect, dst, dstStep, dstWidth, dstHeight, xFactor, yFactor,
           interpolation, channels);
}

void IImageProcessingPrimitives::ResizeImage(const float* src, int srcWidth, int srcHeight, int srcStep,
                                             SPrimitivesRect srcRect, float* dst, int dstStep, int dstWidth,
                                             int dstHeight, double xFactor, double yFactor, int interpolation)
{
    Resize(src, srcWidth, srcHeight, srcStep, srcRect, dst, dstStep, dstWidth, dstHeight, xFactor, yFactor,
           interpolation, 1);
}

void IImageProcessingPrimitives::SubConstant(const std::uint8_t* src, int srcStep, std::uint8_t value,
                                             std::uint8_t* dst, int dstStep, int width, int height, int scale)
{
    ScaledImage("SubConstant", src, srcStep, dst, dstStep, width, height, scale,
                [value](const std::uint8_t* s, const std::uint8_t*, int x)
                { return std::int32_t{s[x]} - value; });
}
void IImageProcessingPrimitives::SubConstantInPlace(std::uint8_t value, std::uint8_t* srcDst, int step,
                                                    int width, int height, int scale)
{
    ScaledImage("SubConstantInPlace", srcDst, step, srcDst, step, width, height, scale,
                [value](const std::uint8_t* s, const std::uint8_t*, int x)
                { return std::int32_t{s[x]} - value; });
}
void IImageProcessingPrimitives::MultiplyWithConstant(const std::uint8_t* src, int srcStep,
                                                      std::uint8_t value, std::uint8_t* dst, int dstStep,
                                                      int width, int height, int scale)
{
    ScaledImage("MultiplyWithConstant", src, srcStep, dst, dstStep, width, height, scale,
                [value](const std::uint8_t* s, const std::uint8_t*, int x)
                { return std::int32_t{s[x]} * value; });
}
void IImageProcessingPrimitives::MultiplyWithConstant(const std::int16_t* src, int srcStep,
                                                      std::int16_t value, std::int16_t* dst, int dstStep,
                                                      int width, int height, int scale)
{
    ScaledImage("MultiplyWithConstant", src, srcStep, dst, dstStep, width, height, scale,
                [value](const std::int16_t* s, const std::int16_t*, int x)
                { return std::int32_t{s[x]} * value; });
}
void IImageProcessingPrimitives::MultiplyWithConstantInPlace(std::int16_t value, std::int16_t* srcDst,
                                                             int step, int width, int height, int scale)
{
    ScaledImage("MultiplyWithConstantInPlace", srcDst, step, srcDst, step, width, height, scale,
                [value](const std::int16_t* s, const std::int16_t*, int x)
                { return std::int32_t{s[x]} * value; });
}
void IImageProcessingPrimitives::MultiplyWithConstantInPlace(std::uint16_t value, std::uint16_t* srcDst,
                                                             int step, int width, int height, int scale)
{
    // 65535 x 65535 does not fit the exact int32 result: such products saturate before scaling.
    ScaledImage("MultiplyWithConstantInPlace", srcDst, step, srcDst, step, width, height, scale,
                [value](const std::uint16_t* s, const std::uint16_t*, int x) {
                    return static_cast<std::int32_t>(
                        std::min<std::uint32_t>(std::uint32_t{s[x]} * value, 0x7FFFFFFFu));
                });
}
void IImageProcessingPrimitives::AddTwoImagesInPlace(const std::int16_t* src, int srcStep,
                                                     std::int16_t* srcDst, int srcDstStep, int width,
                                                     int height, int scale)
{
    ScaledImage("AddTwoImagesInPlace", src, srcStep, srcDst, srcDstStep, width, height, scale,
                [](const std::int16_t* s, const std::int16_t* d, int x)
                { return std::int32_t{d[x]} + s[x]; });
}
void IImageProcessingPrimitives::LeftShiftInPlace(int shift, std::uint16_t* srcDst, int step, int width,
                                                  int height)
{
    CheckSingle("LeftShiftInPlace", srcDst, step, width, height);
    if (shift < 0)
    {
        Fail(kImage, "LeftShiftInPlace");
    }
    const int bits = std::min(shift, 16);
    EachRow(srcDst, step, srcDst, step, height,
            [width, bits](const std::uint16_t*, std::uint16_t* d)
            {
                for (int x = 0; x < width; ++x)
                {
                    d[x] = static_cast<std::uint16_t>(std::uint32_t{d[x]} << bits);
                }
            });
}

void IImageProcessingPrimitives::ColorTwistPlanarI(std::uint8_t* const* planes, int step, int width,
                                                   int height, const float twist[3][4])
{
    Twist(planes, step, width, height, twist);
}
void IImageProcessingPrimitives::ColorTwistPlanarI(std::uint16_t* const* planes, int step, int width,
                                                   int height, const float twist[3][4])
{
    Twist(planes, step, width, height, twist);
}

void IImageProcessingPrimitives::FilterGauss(const std::uint8_t* src, int srcStep, std::uint8_t* dst,
                                             int dstStep, int width, int height, int mask)
{
    CheckPair("FilterGauss", src, srcStep, dst, dstStep, width, height);
    static constexpr int kTaps3[] = {1, 2, 1};
    static constexpr int kTaps5[] = {1, 4, 6, 4, 1};
    if (mask == kMask3x3)
    {
        SmoothSeparable(src, srcStep, dst, dstStep, width, height, kTaps3, 1, 4);
    }
    else if (mask == kMask5x5)
    {
        SmoothSeparable(src, srcStep, dst, dstStep, width, height, kTaps5, 2, 8);
    }
    else
    {
        Fail(kImage, "FilterGauss");
    }
}

void IImageProcessingPrimitives::FilterSharpen(const std::uint8_t* src, int srcStep, std::uint8_t* dst,
                                               int dstStep, int width, int height)
{
    CheckPair("FilterSharpen", src, srcStep, dst, dstStep, width, height);
    for (int y = 0; y < height; ++y)
    {
        const std::uint8_t* above = Row(src, srcStep, y - 1);
        const std::uint8_t* here = Row(src, srcStep, y);
        const std::uint8_t* below = Row(src, srcStep, y + 1);
        std::uint8_t* d = Row(dst, dstStep, y);
        for (int x = 0; x < width; ++x)
        {
            const std::int32_t ring = above[x - 1] + above[x] + above[x + 1] + here[x - 1] + here[x + 1] +
                                      below[x - 1] + below[x] + below[x + 1];
            const std::int32_t sum = 16 * std::int32_t{here[x]} - ring;
            d[x] = static_cast<std::uint8_t>(std::clamp((sum + 4) >> 3, 0, 255));
        }
    }
}

void IImageProcessingPrimitives::FilterRow(const float* src, int srcStep, float* dst, int dstStep, int width,
                                           int height, const float* kernel, int kernelSize, int anchor)
{
    FilterLine("FilterRow", src, srcStep, dst, dstStep, width, height, kernel, kernelSize, anchor, true);
}

void IImageProcessingPrimitives::FilterColumn(const float* src, int srcStep, float* dst, int dstStep,
                                              int width, int height, const float* kernel, int kernelSize,
                                              int anchor)
{
    FilterLine("FilterColumn", src, srcStep, dst, dstStep, width, height, kernel, kernelSize, anchor, false);
}

void IImageProcessingPrimitives::DilateImageInPlace_3x3(float* srcDst, int step, int width, int height)
{
    CheckSingle("DilateImageInPlace_3x3", srcDst, step, width, height);
    // The neighbourhoods are taken from the image as it was: a copy with the one-pixel border.
    const std::size_t span = static_cast<std::size_t>(width) + 2;
    std::vector<float> before(span * (static_cast<std::size_t>(height) + 2));
    for (int y = -1; y <= height; ++y)
    {
        std::memcpy(&before[(y + 1) * span], Row(srcDst, step, y) - 1, span * sizeof(float));
    }
    for (int y = 0; y < height; ++y)
    {
        const float* above = &before[static_cast<std::size_t>(y) * span];
        const float* here = above + span;
        const float* below = here + span;
        float* d = Row(srcDst, step, y);
        for (int x = 0; x < width; ++x)
        {
            float m = std::max(std::max(above[x], above[x + 1]), above[x + 2]);
            m = std::max(m, std::max(std::max(here[x], here[x + 1]), here[x + 2]));
            d[x] = std::max(m, std::max(std::max(below[x], below[x + 1]), below[x + 2]));
        }
    }
}

void IImageProcessingPrimitives::ThresholdLTInPlace(float* srcDst, int step, int width, int height,
                                                    float threshold, float value)
{
    CheckSingle("ThresholdLTInPlace", srcDst, step, width, height);
    EachRow(srcDst, step, srcDst, step, height,
            [=](const float*, float* d)
            {
                for (int x = 0; x < width; ++x)
                {
                    d[x] = d[x] < threshold ? value : d[x];
                }
            });
}

void IImageProcessingPrimitives::SubTwoImagesInPlace(const float* src, int srcStep, float* srcDst,
                                                     int srcDstStep, int width, int height)
{
    CheckPair("SubTwoImagesInPlace", src, srcStep, srcDst, srcDstStep, width, height);
    EachRow(src, srcStep, srcDst, srcDstStep, height,
            [width](const float* s, float* d)
            {
                for (int x = 0; x < width; ++x)
                {
                    d[x] *= s[x];
                }
            });
}
