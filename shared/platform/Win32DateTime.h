#pragma once

#include "framework/ui_framework/RefCounted.h"
#include "shared/platform/IPlatformDateTime.h"

#include <cstdint>

// The parts of a calendar time, in the order the Windows system time keeps them.
struct SSystemTime
{
    std::uint16_t year = 0;
    std::uint16_t month = 0;     // 1 to 12
    std::uint16_t dayOfWeek = 0; // 0 = Sunday
    std::uint16_t day = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t milliseconds = 0;

    bool operator==(const SSystemTime& other) const = default;
};

// The date-and-time value. A new object holds no time (all parts 0) until SetToNow or FromText sets
// it; ToText writes an empty text for it. One object serves one thread at a time.
//
// Regional text: the locale's short date and long time patterns, as the Windows regional settings
// spell them, for the locales of the table in Win32DateTime.cpp (1033 en-US "M/d/yyyy h:mm:ss tt",
// 1031 de-DE "dd.MM.yyyy HH:mm:ss", ...). The user's locale (0, 2) is the one LC_ALL, LC_TIME or LANG
// names, the system's (1) the one LANG names; a locale outside the table, "C" and "POSIX" write
// ISO 8601 ("yyyy-MM-dd HH:mm:ss"). Reading accepts the locale's order of day, month and year with
// any of the separators / . -, a four-digit leading year, 24-hour times and AM/PM.
class CWin32DateTime : public CRefCounted, public IPlatformDateTime
{
public:
    CWin32DateTime() = default;
    ~CWin32DateTime() override = default;

    void SetToNow() override;
    std::int32_t Compare(IPlatformDateTime* other) override;
    std::int64_t GetHours() override;
    void ToText(IText& text, std::int32_t kind, std::int32_t locale) override;
    bool FromText(const char* text, std::int32_t kind, std::int32_t locale) override;

    const SSystemTime& GetSystemTime() const { return m_time; }
    // False, leaving the time unchanged, for a time that is not a valid calendar time from 1601 on
    // (the day of the week is recomputed).
    bool SetSystemTime(const SSystemTime& time);

    // 100-nanosecond intervals since 1 January 1601 00:00; false for an invalid time.
    static bool SystemTimeToFileTime(const SSystemTime& time, std::int64_t& fileTime);
    // The automation date of the time: days since 30 December 1899, the time of day as the
    // fraction (before that day the whole part is negative and the fraction still counts forward,
    // so -1.25 is 29 December 1899 06:00). Milliseconds are ignored; false outside the years 100 to
    // 9999 or for parts out of range.
    static bool SystemTimeToOleDate(const SSystemTime& time, double& date);
    // The calendar time of an automation date, rounded to the second, with its day of the week.
    static bool OleDateToSystemTime(double date, SSystemTime& time);

private:
    SSystemTime m_time;
};
