#pragma once

#include "compat/Export.h"

#include <cstdint>

// The scanner carries temperatures in tenths of a kelvin.
constexpr double kKelvinAtZeroCelsius = 273.15;
// The raw value the scanner treats as 0 °C.
constexpr std::uint16_t kRawZeroCelsius = 2730;

inline double TenthsKelvinToCelsius(std::uint16_t raw)
{
    return (static_cast<double>(raw) - kRawZeroCelsius) / 10.0;
}

// (°C + 273.15) × 10, truncated; a value that does not fit 16 bits raises CTypeRangeError.
ORVELLE_API std::uint16_t CelsiusToTenthsKelvin(double celsius);

// The fan's threshold: the kelvin value is taken at single precision and only its low 16 bits travel.
ORVELLE_API std::uint16_t FahrenheitToTenthsKelvin(double fahrenheit);
