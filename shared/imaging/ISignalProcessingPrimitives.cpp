#include "shared/imaging/ISignalProcessingPrimitives.h"

#include "shared/platform/LargePages.h"

#include "shared/imaging/PrimitivesSupport.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace primitives;

namespace
{
constexpr std::size_t kAlignment = 32;

template <class T> void Fill(const char* operation, T value, T* dst, int len)
{
    CheckArray(operation, len, dst);
    for (int i = 0; i < len; ++i)
    {
        dst[i] = value;
    }
}

template <class T> void Copy(const T* src, T* dst, int len)
{
    CheckArray("CopyBuffer", len, src, dst);
    std::memmove(dst, src, static_cast<std::size_t>(len) * sizeof(T));
}

// dst[i] = op(a[i], b[i]) for the plain (float, double) forms.
template <class T, class Op>
void Binary(const char* operation, const T* a, const T* b, T* dst, int len, Op op)
{
    CheckArray(operation, len, a, b, dst);
    for (int i = 0; i < len; ++i)
    {
        dst[i] = op(a[i], b[i]);
    }
}

template <class T, class Op> void Unary(const char* operation, const T* src, T* dst, int len, Op op)
{
    CheckArray(operation, len, src, dst);
    for (int i = 0; i < len; ++i)
    {
        dst[i] = op(src[i]);
    }
}

// The integer forms: the exact int32 result, then scaled, rounded and saturated.
template <class T, class Exact>
void Scaled(const char* operation, T* dst, int len, int scale, const void* a, const void* b, Exact exact)
{
    CheckArray(operation, len, dst, a, b);
    if (!ScaleInRange(scale))
    {
        Fail(kSignal, operation);
    }
    StoreScaled(dst, len, scale, exact);
}

template <class T> void DivideInPlaceByValue(const char* operation, T value, T* srcDst, int len)
{
    CheckArray(operation, len, srcDst);
    if (value == T(0))
    {
        Fail(kSignal, operation);
    }
    for (int i = 0; i < len; ++i)
    {
        srcDst[i] /= value;
    }
}

template <class T> void DivideArrays(const T* src, T* srcDst, int len)
{
    CheckArray("DivArrayToArrayInPlace", len, src, srcDst);
    int zeros = 0;
    for (int i = 0; i < len; ++i)
    {
        zeros += src[i] == T(0) ? 1 : 0;
        srcDst[i] /= src[i];
    }
    if (zeros > 0)
    {
        Fail(kSignal, "DivArrayToArrayInPlace");
    }
}

template <class Out> void Narrow(const float* src, Out* dst, int len, int roundMode, int scale)
{
    CheckArray("ConvertBufferFromTypeToType", len, src, dst);
    if ((roundMode != 0 && roundMode != 1) || !ScaleInRange(scale))
    {
        Fail(kSignal, "ConvertBufferFromTypeToType");
    }
    ConvertFloat(src, dst, len, roundMode, scale);
}

template <class In> void Widen(const In* src, float* dst, int len)
{
    CheckArray("ConvertBufferFromTypeToType", len, src, dst);
    for (int i = 0; i < len; ++i)
    {
        dst[i] = src[i];
    }
}

template <class T>
void Threshold(const char* operation, const T* src, T* dst, int len, T level, T value, bool below)
{
    CheckArray(operation, len, src, dst);
    if (below)
    {
        for (int i = 0; i < len; ++i)
        {
            dst[i] = src[i] < level ? value : src[i];
        }
    }
    else
    {
        for (int i = 0; i < len; ++i)
        {
            dst[i] = src[i] > level ? value : src[i];
        }
    }
}
} // namespace

void ISignalProcessingPrimitives::InitIntelLib()
{
    // The code paths are chosen when the library is compiled; there is nothing to select here.
}

void* ISignalProcessingPrimitives::MallocBytes(std::size_t bytes) noexcept
{
    if (bytes == 0 || bytes > kMaxBufferBytes)
    {
        return nullptr;
    }
    // aligned_alloc wants a multiple of the alignment.
    const std::size_t padded = (bytes + kAlignment - 1) / kAlignment * kAlignment;
    void* buffer = std::aligned_alloc(kAlignment, padded);
    LargePages::Advise(buffer, padded);
    return buffer;
}

void ISignalProcessingPrimitives::Free(void* buffer) noexcept
{
    std::free(buffer);
}

void ISignalProcessingPrimitives::SetArray(std::uint8_t value, std::uint8_t* dst, int len)
{
    Fill("SetArray", value, dst, len);
}
void ISignalProcessingPrimitives::SetArray(std::int16_t value, std::int16_t* dst, int len)
{
    Fill("SetArray", value, dst, len);
}
void ISignalProcessingPrimitives::SetArray(std::uint16_t value, std::uint16_t* dst, int len)
{
    Fill("SetArray", value, dst, len);
}
void ISignalProcessingPrimitives::SetArray(std::int32_t value, std::int32_t* dst, int len)
{
    Fill("SetArray", value, dst, len);
}
void ISignalProcessingPrimitives::SetArray(float value, float* dst, int len)
{
    Fill("SetArray", value, dst, len);
}
void ISignalProcessingPrimitives::SetArray(double value, double* dst, int len)
{
    Fill("SetArray", value, dst, len);
}

void ISignalProcessingPrimitives::CopyBuffer(const std::uint8_t* src, std::uint8_t* dst, int len)
{
    Copy(src, dst, len);
}
void ISignalProcessingPrimitives::CopyBuffer(const std::int16_t* src, std::int16_t* dst, int len)
{
    Copy(src, dst, len);
}
void ISignalProcessingPrimitives::CopyBuffer(const std::uint16_t* src, std::uint16_t* dst, int len)
{
    Copy(src, dst, len);
}

void ISignalProcessingPrimitives::Mean(const float* src, int len, float* mean, int /*hint*/)
{
    CheckArray("Mean", len, src, mean);
    double sum = 0.0;
    for (int i = 0; i < len; ++i)
    {
        sum += src[i];
    }
    *mean = static_cast<float>(sum / len);
}

void ISignalProcessingPrimitives::StdDev(const float* src, int len, float* stdDev, int /*hint*/)
{
    CheckArray("StdDev", len, src, stdDev);
    if (len < 2)
    {
        Fail(kSignal, "StdDev");
    }
    double sum = 0.0;
    double squares = 0.0;
    for (int i = 0; i < len; ++i)
    {
        sum += src[i];
        squares += static_cast<double>(src[i]) * src[i];
    }
    const double n = len;
    const double radicand = (n * squares - sum * sum) / (n * (n - 1.0));
    *stdDev = radicand > 0.0 ? static_cast<float>(std::sqrt(radicand)) : 0.0f;
}

void ISignalProcessingPrimitives::L1Norm(const std::int16_t* src, int len, float* norm)
{
    CheckArray("L1Norm", len, src, norm);
    std::int64_t sum = 0;
    for (int i = 0; i < len; ++i)
    {
        sum += std::abs(static_cast<std::int32_t>(src[i]));
    }
    *norm = static_cast<float>(sum);
}

void ISignalProcessingPrimitives::MaxIndex(const float* src, int len, float* max, int* index)
{
    CheckArray("MaxIndex", len, src, max, index);
    int best = 0;
    for (int i = 1; i < len; ++i)
    {
        if (src[i] > src[best])
        {
            best = i;
        }
    }
    *max = src[best];
    *index = best;
}

void ISignalProcessingPrimitives::MinAbsIndex(const std::int32_t* src, int len, std::int32_t* minAbs,
                                              int* index)
{
    CheckArray("MinAbsIndex", len, src, minAbs, index);
    std::int64_t best = std::llabs(src[0]);
    int bestIndex = 0;
    for (int i = 1; i < len; ++i)
    {
        const std::int64_t a = std::llabs(src[i]);
        if (a < best)
        {
            best = a;
            bestIndex = i;
        }
    }
    *minAbs = static_cast<std::int32_t>(std::min<std::int64_t>(best, Highest<std::int32_t>()));
    *index = bestIndex;
}

void ISignalProcessingPrimitives::MulValueToArrayInPlace(float value, float* srcDst, int len)
{
    Unary("MulValueToArrayInPlace", srcDst, srcDst, len, [value](float a) { return a * value; });
}
void ISignalProcessingPrimitives::MulValueToArrayInPlace(double value, double* srcDst, int len)
{
    Unary("MulValueToArrayInPlace", srcDst, srcDst, len, [value](double a) { return a * value; });
}
void ISignalProcessingPrimitives::MulValueToArrayInPlaceScaled(std::uint8_t value, std::uint8_t* srcDst,
                                                               int len, int scale)
{
    Scaled("MulValueToArrayInPlaceScaled", srcDst, len, scale, srcDst, srcDst,
           [=](int i) { return std::int32_t{srcDst[i]} * value; });
}
void ISignalProcessingPrimitives::MulValueToArray(const double* src, double value, double* dst, int len)
{
    Unary("MulValueToArray", src, dst, len, [value](double a) { return a * value; });
}
void ISignalProcessingPrimitives::MulValueToArrayScaled(const std::int16_t* src, std::int16_t value,
                                                        std::int16_t* dst, int len, int scale)
{
    Scaled("MulValueToArrayScaled", dst, len, scale, src, src,
           [=](int i) { return std::int32_t{src[i]} * value; });
}
void ISignalProcessingPrimitives::DivValueToArray(const float* src, float value, float* dst, int len)
{
    CheckArray("DivValueToArray", len, src, dst);
    if (value == 0.0f)
    {
        Fail(kSignal, "DivValueToArray");
    }
    Unary("DivValueToArray", src, dst, len, [value](float a) { return a / value; });
}
void ISignalProcessingPrimitives::DivValueToArrayInPlace(float value, float* srcDst, int len)
{
    DivideInPlaceByValue("DivValueToArrayInPlace", value, srcDst, len);
}
void ISignalProcessingPrimitives::DivValueToArrayInPlace(double value, double* srcDst, int len)
{
    DivideInPlaceByValue("DivValueToArrayInPlace", value, srcDst, len);
}
void ISignalProcessingPrimitives::SubValueToArray(const double* src, double value, double* dst, int len)
{
    Unary("SubValueToArray", src, dst, len, [value](double a) { return a - value; });
}

void ISignalProcessingPrimitives::AddArrayToArray(const double* src1, const double* src2, double* dst,
                                                  int len)
{
    Binary("AddArrayToArray", src1, src2, dst, len, [](double a, double b) { return a + b; });
}
void ISignalProcessingPrimitives::AddArrayToArray(const std::uint16_t* src1, const std::uint16_t* src2,
                                                  std::uint16_t* dst, int len)
{
    Scaled("AddArrayToArray", dst, len, 0, src1, src2,
           [=](int i) { return std::int32_t{src1[i]} + src2[i]; });
}
void ISignalProcessingPrimitives::AddArrayToArrayScaled(const std::uint8_t* src1, const std::uint8_t* src2,
                                                        std::uint8_t* dst, int len, int scale)
{
    Scaled("AddArrayToArrayScaled", dst, len, scale, src1, src2,
           [=](int i) { return std::int32_t{src1[i]} + src2[i]; });
}
void ISignalProcessingPrimitives::AddArrayToArrayInPlace(const float* src, float* srcDst, int len)
{
    Binary("AddArrayToArrayInPlace", srcDst, src, srcDst, len, [](float a, float b) { return a + b; });
}
void ISignalProcessingPrimitives::AddArrayToArrayInPlace(const double* src, double* srcDst, int len)
{
    Binary("AddArrayToArrayInPlace", srcDst, src, srcDst, len, [](double a, double b) { return a + b; });
}
void ISignalProcessingPrimitives::AddArrayToArrayInPlace(const std::int16_t* src, std::int16_t* srcDst,
                                                         int len)
{
    Scaled("AddArrayToArrayInPlace", srcDst, len, 0, src, src,
           [=](int i) { return std::int32_t{srcDst[i]} + src[i]; });
}
void ISignalProcessingPrimitives::SubArrayToArray(const float* src1, const float* src2, float* dst, int len)
{
    Binary("SubArrayToArray", src1, src2, dst, len, [](float a, float b) { return a - b; });
}
void ISignalProcessingPrimitives::SubArrayToArray(const double* src1, const double* src2, double* dst,
                                                  int len)
{
    Binary("SubArrayToArray", src1, src2, dst, len, [](double a, double b) { return a - b; });
}
void ISignalProcessingPrimitives::SubArrayToArray(const std::int16_t* src1, const std::int16_t* src2,
                                                  std::int16_t* dst, int len)
{
    Scaled("SubArrayToArray", dst, len, 0, src1, src2,
           [=](int i) { return std::int32_t{src1[i]} - src2[i]; });
}
void ISignalProcessingPrimitives::SubArrayToArrayInPlaceScaled(const std::uint8_t* src, std::uint8_t* srcDst,
                                                               int len, int scale)
{
    Scaled("SubArrayToArrayInPlaceScaled", srcDst, len, scale, src, src,
           [=](int i) { return std::int32_t{srcDst[i]} - src[i]; });
}
void ISignalProcessingPrimitives::SubArrayToArrayInPlaceScaled(const double* src, double* srcDst, int len)
{
    Binary("SubArrayToArrayInPlaceScaled", srcDst, src, srcDst, len,
           [](double a, double b) { return a - b; });
}
void ISignalProcessingPrimitives::MulArrayToArray(const double* src1, const double* src2, double* dst,
                                                  int len)
{
    Binary("MulArrayToArray", src1, src2, dst, len, [](double a, double b) { return a * b; });
}
void ISignalProcessingPrimitives::MulArrayToArrayInPlace(const float* src, float* srcDst, int len)
{
    Binary("MulArrayToArrayInPlace", srcDst, src, srcDst, len, [](float a, float b) { return a * b; });
}
void ISignalProcessingPrimitives::MulArrayToArrayInPlace(const double* src, double* srcDst, int len)
{
    Binary("MulArrayToArrayInPlace", srcDst, src, srcDst, len, [](double a, double b) { return a * b; });
}
void ISignalProcessingPrimitives::MulArrayToArrayInPlaceScaled(const std::int16_t* src, std::int16_t* srcDst,
                                                               int len, int scale)
{
    Scaled("MulArrayToArrayInPlaceScaled", srcDst, len, scale, src, src,
           [=](int i) { return std::int32_t{srcDst[i]} * src[i]; });
}
void ISignalProcessingPrimitives::DivArrayToArrayInPlace(const float* src, float* srcDst, int len)
{
    DivideArrays(src, srcDst, len);
}
void ISignalProcessingPrimitives::DivArrayToArrayInPlace(const double* src, double* srcDst, int len)
{
    DivideArrays(src, srcDst, len);
}

void ISignalProcessingPrimitives::Square(const double* src, double* dst, int len)
{
    Unary("Square", src, dst, len, [](double a) { return a * a; });
}
void ISignalProcessingPrimitives::SquareInPlace(double* srcDst, int len)
{
    Unary("SquareInPlace", srcDst, srcDst, len, [](double a) { return a * a; });
}
void ISignalProcessingPrimitives::SquareRoot(const float* src, float* dst, int len)
{
    CheckArray("SquareRoot", len, src, dst);
    int negatives = 0;
    for (int i = 0; i < len; ++i)
    {
        negatives += src[i] < 0.0f ? 1 : 0;
        dst[i] = std::sqrt(src[i]);
    }
    if (negatives > 0)
    {
        Fail(kSignal, "SquareRoot");
    }
}
void ISignalProcessingPrimitives::Abs(const float* src, float* dst, int len)
{
    Unary("Abs", src, dst, len, [](float a) { return std::fabs(a); });
}
void ISignalProcessingPrimitives::RShiftArray(const std::uint16_t* src, int shift, std::uint16_t* dst,
                                              int len)
{
    CheckArray("RShiftArray", len, src, dst);
    if (shift < 0)
    {
        Fail(kSignal, "RShiftArray");
    }
    const int bits = std::min(shift, 16);
    Unary("RShiftArray", src, dst, len,
          [bits](std::uint16_t a) { return static_cast<std::uint16_t>(std::uint32_t{a} >> bits); });
}
void ISignalProcessingPrimitives::AndValueToArray(const std::uint16_t* src, std::uint16_t value,
                                                  std::uint16_t* dst, int len)
{
    Unary("AndValueToArray", src, dst, len,
          [value](std::uint16_t a) { return static_cast<std::uint16_t>(a & value); });
}
void ISignalProcessingPrimitives::FlipInPlace(std::uint8_t* srcDst, int len)
{
    CheckArray("FlipInPlace", len, srcDst);
    std::reverse(srcDst, srcDst + len);
}

void ISignalProcessingPrimitives::Threshold_GT_InPlace(float* srcDst, int len, float level)
{
    Threshold("Threshold_GT_InPlace", srcDst, srcDst, len, level, level, false);
}
void ISignalProcessingPrimitives::Threshold_LT_InPlace(float* srcDst, int len, float level)
{
    Threshold("Threshold_LT_InPlace", srcDst, srcDst, len, level, level, true);
}
void ISignalProcessingPrimitives::Threshold_LT(const float* src, float* dst, int len, float level,
                                               float value)
{
    Threshold("Threshold_LT", src, dst, len, level, value, true);
}
void ISignalProcessingPrimitives::Threshold_LT_Value_InPlace(float* srcDst, int len, float level, float value)
{
    Threshold("Threshold_LT_Value_InPlace", srcDst, srcDst, len, level, value, true);
}

void ISignalProcessingPrimitives::ConvertBufferFromTypeToType(const std::uint8_t* src, float* dst, int len)
{
    Widen(src, dst, len);
}
void ISignalProcessingPrimitives::ConvertBufferFromTypeToType(const std::uint16_t* src, float* dst, int len)
{
    Widen(src, dst, len);
}
void ISignalProcessingPrimitives::ConvertBufferFromTypeToType(const double* src, float* dst, int len)
{
    CheckArray("ConvertBufferFromTypeToType", len, src, dst);
    constexpr double lo = std::numeric_limits<float>::lowest();
    constexpr double hi = std::numeric_limits<float>::max();
    for (int i = 0; i < len; ++i)
    {
        dst[i] = static_cast<float>(std::clamp(src[i], lo, hi));
    }
}
void ISignalProcessingPrimitives::ConvertBufferFromTypeToType(const float* src, std::uint8_t* dst, int len,
                                                              int roundMode, int scale)
{
    Narrow(src, dst, len, roundMode, scale);
}
void ISignalProcessingPrimitives::ConvertBufferFromTypeToType(const float* src, std::uint16_t* dst, int len,
                                                              int roundMode, int scale)
{
    Narrow(src, dst, len, roundMode, scale);
}
void ISignalProcessingPrimitives::ConvertBufferFromTypeToType(const float* src, std::int16_t* dst, int len,
                                                              int roundMode, int scale)
{
    Narrow(src, dst, len, roundMode, scale);
}
void ISignalProcessingPrimitives::ConvertBufferFromTypeToType(const float* src, std::int16_t* dst, int len,
                                                              int scale, bool useScale)
{
    Narrow(src, dst, len, 0, useScale ? scale : 0);
}
