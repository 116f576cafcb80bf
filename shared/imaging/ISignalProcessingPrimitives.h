#pragma once

#include <cstddef>
#include <cstdint>

// Arithmetic over one-dimensional arrays, passed as (pointer, element count). Every operation checks
// its arguments (null pointers, counts below 1) and raises CPerformancePrimitivesError
// "Error in ISignalProcessingPrimitives::<operation>" on any failure; the destination may then hold
// partial output. Operations marked "scaled" divide the exact result by 2^scale (scale < 0
// multiplies by 2^-scale), round to nearest with ties to even and saturate to the element type;
// scales outside -31..31 are refused. No state is kept: callable from any thread at once.
class ISignalProcessingPrimitives final
{
public:
    ISignalProcessingPrimitives() = delete;

    // Call once before the first use; selects nothing on this platform but keeps the start-up order.
    static void InitIntelLib();

    // 32-byte aligned buffers of count elements; null (never an exception) when the size is zero,
    // overflows or exceeds kMaxBufferBytes, or memory is short. Give them back with Free.
    static constexpr std::size_t kMaxBufferBytes = 0x7FFFFFFF;
    static void* MallocBytes(std::size_t bytes) noexcept;
    template <class T> static T* Malloc(std::size_t count) noexcept
    {
        return count > kMaxBufferBytes / sizeof(T) ? nullptr
                                                   : static_cast<T*>(MallocBytes(count * sizeof(T)));
    }
    static void Free(void* buffer) noexcept;

    static void SetArray(std::uint8_t value, std::uint8_t* dst, int len);
    static void SetArray(std::int16_t value, std::int16_t* dst, int len);
    static void SetArray(std::uint16_t value, std::uint16_t* dst, int len);
    static void SetArray(std::int32_t value, std::int32_t* dst, int len);
    static void SetArray(float value, float* dst, int len);
    static void SetArray(double value, double* dst, int len);

    static void CopyBuffer(const std::uint8_t* src, std::uint8_t* dst, int len);
    static void CopyBuffer(const std::int16_t* src, std::int16_t* dst, int len);
    static void CopyBuffer(const std::uint16_t* src, std::uint16_t* dst, int len);

    // The hint (accuracy choice of the platform) is accepted and not used.
    static void Mean(const float* src, int len, float* mean, int hint = 1);
    // Sample standard deviation; 0 when the radicand is not positive; fewer than 2 elements fail.
    static void StdDev(const float* src, int len, float* stdDev, int hint = 1);
    static void L1Norm(const std::int16_t* src, int len, float* norm);
    // The largest value and its first index.
    static void MaxIndex(const float* src, int len, float* max, int* index);
    // The smallest absolute value and its first index (the absolute value of INT32_MIN saturates).
    static void MinAbsIndex(const std::int32_t* src, int len, std::int32_t* minAbs, int* index);

    static void MulValueToArrayInPlace(float value, float* srcDst, int len);
    static void MulValueToArrayInPlace(double value, double* srcDst, int len);
    static void MulValueToArrayInPlaceScaled(std::uint8_t value, std::uint8_t* srcDst, int len, int scale);
    static void MulValueToArray(const double* src, double value, double* dst, int len);
    static void MulValueToArrayScaled(const std::int16_t* src, std::int16_t value, std::int16_t* dst, int len,
                                      int scale);
    // A value of 0 fails.
    static void DivValueToArray(const float* src, float value, float* dst, int len);
    static void DivValueToArrayInPlace(float value, float* srcDst, int len);
    static void DivValueToArrayInPlace(double value, double* srcDst, int len);
    static void SubValueToArray(const double* src, double value, double* dst, int len);

    // dst = src1 + src2 (16u saturates).
    static void AddArrayToArray(const double* src1, const double* src2, double* dst, int len);
    static void AddArrayToArray(const std::uint16_t* src1, const std::uint16_t* src2, std::uint16_t* dst,
                                int len);
    static void AddArrayToArrayScaled(const std::uint8_t* src1, const std::uint8_t* src2, std::uint8_t* dst,
                                      int len, int scale);
    // srcDst += src (16s saturates).
    static void AddArrayToArrayInPlace(const float* src, float* srcDst, int len);
    static void AddArrayToArrayInPlace(const double* src, double* srcDst, int len);
    static void AddArrayToArrayInPlace(const std::int16_t* src, std::int16_t* srcDst, int len);
    // dst = src1 - src2 (16s saturates).
    static void SubArrayToArray(const float* src1, const float* src2, float* dst, int len);
    static void SubArrayToArray(const double* src1, const double* src2, double* dst, int len);
    static void SubArrayToArray(const std::int16_t* src1, const std::int16_t* src2, std::int16_t* dst,
                                int len);
    // srcDst = srcDst - src: the first array is the subtrahend.
    static void SubArrayToArrayInPlaceScaled(const std::uint8_t* src, std::uint8_t* srcDst, int len,
                                             int scale);
    static void SubArrayToArrayInPlaceScaled(const double* src, double* srcDst, int len);
    static void MulArrayToArray(const double* src1, const double* src2, double* dst, int len);
    static void MulArrayToArrayInPlace(const float* src, float* srcDst, int len);
    static void MulArrayToArrayInPlace(const double* src, double* srcDst, int len);
    static void MulArrayToArrayInPlaceScaled(const std::int16_t* src, std::int16_t* srcDst, int len,
                                             int scale);
    // srcDst = srcDst / src; a zero divisor fails after the whole array has been divided.
    static void DivArrayToArrayInPlace(const float* src, float* srcDst, int len);
    static void DivArrayToArrayInPlace(const double* src, double* srcDst, int len);

    static void Square(const double* src, double* dst, int len);
    static void SquareInPlace(double* srcDst, int len);
    // A negative element fails after the whole array has been computed.
    static void SquareRoot(const float* src, float* dst, int len);
    static void Abs(const float* src, float* dst, int len);
    // Shifts of 16 or more give 0; a negative shift fails.
    static void RShiftArray(const std::uint16_t* src, int shift, std::uint16_t* dst, int len);
    static void AndValueToArray(const std::uint16_t* src, std::uint16_t value, std::uint16_t* dst, int len);
    // Reverses the element order.
    static void FlipInPlace(std::uint8_t* srcDst, int len);

    // Values above (below) level become level.
    static void Threshold_GT_InPlace(float* srcDst, int len, float level);
    static void Threshold_LT_InPlace(float* srcDst, int len, float level);
    // Values below level become value; the others are kept (copied).
    static void Threshold_LT(const float* src, float* dst, int len, float level, float value);
    static void Threshold_LT_Value_InPlace(float* srcDst, int len, float level, float value);

    // Widening conversions; 64f -> 32f clamps to the float range.
    static void ConvertBufferFromTypeToType(const std::uint8_t* src, float* dst, int len);
    static void ConvertBufferFromTypeToType(const std::uint16_t* src, float* dst, int len);
    static void ConvertBufferFromTypeToType(const double* src, float* dst, int len);
    // Narrowing conversions of src / 2^scale: roundMode 0 truncates toward zero, 1 rounds to nearest
    // (ties to even); then saturated. NaN becomes 0.
    static void ConvertBufferFromTypeToType(const float* src, std::uint8_t* dst, int len, int roundMode,
                                            int scale);
    static void ConvertBufferFromTypeToType(const float* src, std::uint16_t* dst, int len, int roundMode,
                                            int scale);
    static void ConvertBufferFromTypeToType(const float* src, std::int16_t* dst, int len, int roundMode,
                                            int scale);
    // The 16s form as the laser code calls it: truncation, and the scale only when useScale is set.
    static void ConvertBufferFromTypeToType(const float* src, std::int16_t* dst, int len, int scale,
                                            bool useScale);
};
