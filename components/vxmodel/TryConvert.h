#pragma once

#include <cfloat>

// The store's range-checked numeric conversions: TryConvert<To>(out, in) stores `in` converted and
// gives true, or stores nothing and gives false when the value does not fit. Each pair of types the
// store converts has its own specialisation below.
template <class To, class From> bool TryConvert(To& out, From in);

// A double to a float: a value below -FLT_MAX is clamped to -FLT_MAX; a value above FLT_MAX (or not a
// number) stores nothing.
template <> inline bool TryConvert<float, double>(float& out, double in)
{
    if (in < -static_cast<double>(FLT_MAX))
    {
        out = -FLT_MAX;
        return true;
    }
    if (!(in <= static_cast<double>(FLT_MAX)))
    {
        return false;
    }
    out = static_cast<float>(in);
    return true;
}
