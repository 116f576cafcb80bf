#include "shared/system/TypeConvert.h"

#include <cmath>

namespace
{
constexpr const char* kFile = "TypeConvert";

template <class Integer>
Integer Narrow(double value, double maximum, bool throwOnRangeError, const char* typeName)
{
    // Written so that a value that is not a number fails both tests and counts as out of range.
    const bool inRange = value >= 0.0 && value <= maximum;
    if (inRange)
    {
        return static_cast<Integer>(std::trunc(value));
    }
    if (throwOnRangeError)
    {
        throw NewError<CTypeRangeError>(nullptr, kFile, __LINE__, "Range error converting (%8.2f) to %s.",
                                        value, typeName);
    }
    return value > maximum ? static_cast<Integer>(maximum) : Integer{0};
}
} // namespace

std::uint32_t ToUINT(double value, bool throwOnRangeError)
{
    return Narrow<std::uint32_t>(value, 4294967295.0, throwOnRangeError, "UINT");
}

std::uint32_t ToUINT(float value, bool throwOnRangeError)
{
    return ToUINT(static_cast<double>(value), throwOnRangeError);
}

std::uint8_t ToBYTE(double value, bool throwOnRangeError)
{
    return Narrow<std::uint8_t>(value, 255.0, throwOnRangeError, "BYTE");
}
