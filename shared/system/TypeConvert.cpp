#include "shared/system/TypeConvert.h"

#include <cmath>

namespace
{
constexpr const char* kFile = "TypeConvert";

template <class Integer>
Integer Narrow(double value, double maximum, bool throwOnRangeError, const char* typeName,
               double minimum = 0.0)
{
    // Written so that a value that is not a number fails both tests and counts as out of range.
    const bool inRange = value >= minimum && value <= maximum;
    if (inRange)
    {
        return static_cast<Integer>(std::trunc(value));
    }
    if (throwOnRangeError)
    {
        throw NewError<CTypeRangeError>(nullptr, kFile, __LINE__, "Range error converting (%8.2f) to %s.",
                                        value, typeName);
    }
    if (value > maximum)
    {
        return static_cast<Integer>(maximum);
    }
    return value < minimum ? static_cast<Integer>(minimum) : Integer{0};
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

std::uint16_t ToUSHORT(std::uint32_t value, bool throwOnRangeError)
{
    return Narrow<std::uint16_t>(static_cast<double>(value), 65535.0, throwOnRangeError, "USHORT");
}

std::int32_t ToINT(double value, bool throwOnRangeError)
{
    return Narrow<std::int32_t>(value, 2147483647.0, throwOnRangeError, "INT", -2147483648.0);
}
