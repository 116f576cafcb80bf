#include "device/parts/Temperature.h"

#include "shared/system/TypeConvert.h"

#include <cmath>

std::uint16_t CelsiusToTenthsKelvin(double celsius)
{
    const double tenths = (celsius + kKelvinAtZeroCelsius) * 10.0;
    if (!(tenths >= 0.0 && tenths < 65536.0))
    {
        throw NewError<CTypeRangeError>(nullptr, "Temperature", __LINE__,
                                        "Range error converting (%8.2f) to USHORT.", tenths);
    }
    return static_cast<std::uint16_t>(std::trunc(tenths));
}

std::uint16_t FahrenheitToTenthsKelvin(double fahrenheit)
{
    const float kelvin = static_cast<float>((fahrenheit - 32.0) / 1.8 + kKelvinAtZeroCelsius);
    // Clamped rather than undefined for a temperature no fan will ever be given.
    const std::int32_t tenths = ToINT(static_cast<double>(kelvin) * 10.0, false);
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(tenths) & 0xFFFFu);
}
