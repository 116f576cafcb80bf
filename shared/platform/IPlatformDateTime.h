#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"

#include <cstdint>

class IText;

// One calendar time (UTC when taken from the clock), compared, counted in hours and written and
// read as regional text.
//
// Text kinds: 3 time only, 4 date only, 5 (reading only) reads nothing, any other date and time.
// Locales: 0 and 2 the user's, 1 the system's, any other a Windows locale identifier such as 1033.
class ORVELLE_API IPlatformDateTime : public virtual IRefCounted
{
public:
    // The current time in UTC.
    virtual void SetToNow() = 0;
    // -1 when this time is earlier than the other, 0 when equal, 1 when later.
    virtual std::int32_t Compare(IPlatformDateTime* other) = 0;
    // Whole hours from 1 January 1601 00:00 to the time; subtract two for an age in hours.
    virtual std::int64_t GetHours() = 0;
    virtual void ToText(IText& text, std::int32_t kind, std::int32_t locale) = 0;
    // False, leaving the time unchanged, when the text is null or not a time of that kind.
    virtual bool FromText(const char* text, std::int32_t kind, std::int32_t locale) = 0;
};
