#pragma once

// Shared by the primitives' sources only: argument checks, the failure they raise, and the integer
// scaling, rounding and saturation rules. The loops are written so that GCC vectorises them: counted
// loops over contiguous arrays, selects and min/max in place of branches.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace primitives
{
constexpr const char* kSignal = "ISignalProcessingPrimitives";
constexpr const char* kImage = "IImageProcessingPrimitives";
constexpr const char* kMatrix = "IMatrixProcessingPrimitives";

// Raises CPerformancePrimitivesError "Error in <group>::<operation>".
[[noreturn]] void Fail(const char* group, const char* operation);

// An array operation needs its pointers and at least one element.
inline void CheckArray(const char* operation, int len, const void* a, const void* b = "", const void* c = "")
{
    if (len < 1 || !a || !b || !c)
    {
        Fail(kSignal, operation);
    }
}

// Byte address arithmetic over rows.
template <class T> inline T* Row(T* base, int step, int y)
{
    using Byte = std::conditional_t<std::is_const_v<T>, const std::uint8_t, std::uint8_t>;
    return reinterpret_cast<T*>(reinterpret_cast<Byte*>(base) + static_cast<std::ptrdiff_t>(step) * y);
}

// Scale factors beyond this are refused (an exact result never needs more).
constexpr int kMaxScale = 31;

template <class T> constexpr std::int64_t Lowest()
{
    return static_cast<std::int64_t>(std::numeric_limits<T>::lowest());
}
template <class T> constexpr std::int64_t Highest()
{
    return static_cast<std::int64_t>(std::numeric_limits<T>::max());
}

// dst[i] = saturate(round_half_even(exact(i) / 2^scale)) for i < len; exact(i) returns an int32
// exact result. scale must be checked to lie in -kMaxScale..kMaxScale.
template <class Out, class Exact> void StoreScaled(Out* dst, int len, int scale, Exact exact)
{
    constexpr std::int32_t lo = static_cast<std::int32_t>(Lowest<Out>());
    constexpr std::int32_t hi = static_cast<std::int32_t>(Highest<Out>());
    if (scale >= 0)
    {
        // Floor division by a shift; the remainder decides the rounding. For scale 0 the mask is 0
        // and the half (1) can never be met, so the value passes unchanged.
        const std::int32_t mask = static_cast<std::int32_t>((std::uint32_t{1} << scale) - 1u);
        const std::int32_t half = scale > 0 ? std::int32_t{1} << (scale - 1) : 1;
        for (int i = 0; i < len; ++i)
        {
            const std::int32_t x = exact(i);
            std::int32_t q = x >> scale;
            const std::int32_t r = x & mask;
            q += static_cast<std::int32_t>((r > half) | ((r == half) & (q & 1)));
            dst[i] = static_cast<Out>(std::clamp(q, lo, hi));
        }
    }
    else
    {
        const int left = -scale;
        for (int i = 0; i < len; ++i)
        {
            const std::int64_t x = static_cast<std::int64_t>(exact(i)) * (std::int64_t{1} << left);
            dst[i] = static_cast<Out>(std::clamp<std::int64_t>(x, lo, hi));
        }
    }
}

inline bool ScaleInRange(int scale)
{
    return scale >= -kMaxScale && scale <= kMaxScale;
}

// Float to an integer type: value / 2^scale, truncated (roundMode 0) or rounded to nearest with
// ties to even (1), saturated; NaN gives 0.
template <class Out> void ConvertFloat(const float* src, Out* dst, int len, int roundMode, int scale)
{
    const float factor = std::ldexp(1.0f, -scale);
    constexpr float lo = static_cast<float>(Lowest<Out>());
    constexpr float hi = static_cast<float>(Highest<Out>());
    if (roundMode == 0)
    {
        for (int i = 0; i < len; ++i)
        {
            float v = src[i] * factor;
            v = v == v ? v : 0.0f;
            dst[i] = static_cast<Out>(std::min(std::max(v, lo), hi));
        }
    }
    else
    {
        for (int i = 0; i < len; ++i)
        {
            float v = src[i] * factor;
            v = v == v ? v : 0.0f;
            dst[i] = static_cast<Out>(std::nearbyint(std::min(std::max(v, lo), hi)));
        }
    }
}
} // namespace primitives
