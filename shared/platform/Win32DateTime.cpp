#include "shared/platform/Win32DateTime.h"

#include "shared/platform/Win32DateTimeError.h"
#include "shared/system/IText.h"
#include "shared/system/ValidatePointer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace
{
constexpr const char* kFile = "Win32DateTime";

constexpr std::int32_t kKindTimeOnly = 3;
constexpr std::int32_t kKindDateOnly = 4;
constexpr std::int32_t kKindReadNothing = 5;

constexpr std::int32_t kLocaleUserDefault = 0x0400;
constexpr std::int32_t kLocaleSystemDefault = 0x0800;

constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kTicksPerDay = 86'400 * kTicksPerSecond;
constexpr std::int64_t kTicksPerHour = 3'600 * kTicksPerSecond;
constexpr std::size_t kMaxTextLength = 1'073'741'823;

// Days since 1 January 1970 of a proleptic Gregorian date.
constexpr std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthPart = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthPart + 2) / 5 + 1;
    month = monthPart < 10 ? monthPart + 3 : monthPart - 9;
    year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

constexpr std::int64_t kFileTimeEpochDays = DaysFromCivil(1601, 1, 1);
constexpr std::int64_t kOleEpochDays = DaysFromCivil(1899, 12, 30);
// The automation dates of 1 January 100 and of the last second of 31 December 9999.
constexpr double kOleMin = static_cast<double>(DaysFromCivil(100, 1, 1) - kOleEpochDays);
constexpr double kOleMax =
    static_cast<double>(DaysFromCivil(9999, 12, 31) - kOleEpochDays) + 86399.0 / 86400.0;

bool IsLeapYear(std::int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned DaysInMonth(std::int64_t year, unsigned month)
{
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValid(const SSystemTime& time, int minYear, int maxYear)
{
    return time.year >= minYear && time.year <= maxYear && time.month >= 1 && time.month <= 12 &&
           time.day >= 1 && time.day <= DaysInMonth(time.year, time.month) && time.hour < 24 &&
           time.minute < 60 && time.second < 60 && time.milliseconds < 1000;
}

std::uint16_t DayOfWeek(std::int64_t daysSince1970)
{
    // 1 January 1970 was a Thursday.
    return static_cast<std::uint16_t>(((daysSince1970 + 4) % 7 + 7) % 7);
}

std::int64_t SecondsOfDay(const SSystemTime& time)
{
    return time.hour * 3600 + time.minute * 60 + time.second;
}

// ---- Regional formats ----------------------------------------------------------------------------

// A locale's short date and long time patterns in the notation of the Windows regional settings
// (d dd M MM yy yyyy h hh H HH mm ss tt).
struct SRegionalFormat
{
    std::int32_t languageId; // 0: no Windows locale
    const char* posixName;   // language_TERRITORY
    const char* datePattern;
    const char* timePattern;
};

constexpr SRegionalFormat kIsoFormat{0, "", "yyyy-MM-dd", "HH:mm:ss"};

constexpr SRegionalFormat kRegionalFormats[] = {
    {0x0409, "en_US", "M/d/yyyy", "h:mm:ss tt"},    {0x0809, "en_GB", "dd/MM/yyyy", "HH:mm:ss"},
    {0x0c09, "en_AU", "d/MM/yyyy", "h:mm:ss tt"},   {0x1009, "en_CA", "dd/MM/yyyy", "h:mm:ss tt"},
    {0x1809, "en_IE", "dd/MM/yyyy", "HH:mm:ss"},    {0x0407, "de_DE", "dd.MM.yyyy", "HH:mm:ss"},
    {0x0c07, "de_AT", "dd.MM.yyyy", "HH:mm:ss"},    {0x0807, "de_CH", "dd.MM.yyyy", "HH:mm:ss"},
    {0x040c, "fr_FR", "dd/MM/yyyy", "HH:mm:ss"},    {0x080c, "fr_BE", "dd-MM-yy", "HH:mm:ss"},
    {0x0c0c, "fr_CA", "yyyy-MM-dd", "HH:mm:ss"},    {0x100c, "fr_CH", "dd.MM.yyyy", "HH:mm:ss"},
    {0x0410, "it_IT", "dd/MM/yyyy", "HH:mm:ss"},    {0x0c0a, "es_ES", "dd/MM/yyyy", "H:mm:ss"},
    {0x080a, "es_MX", "dd/MM/yyyy", "hh:mm:ss tt"}, {0x0413, "nl_NL", "d-M-yyyy", "HH:mm:ss"},
    {0x0813, "nl_BE", "d/MM/yyyy", "H:mm:ss"},      {0x041d, "sv_SE", "yyyy-MM-dd", "HH:mm:ss"},
    {0x0406, "da_DK", "dd-MM-yyyy", "HH:mm:ss"},    {0x0414, "nb_NO", "dd.MM.yyyy", "HH:mm:ss"},
    {0x040b, "fi_FI", "d.M.yyyy", "H:mm:ss"},       {0x0415, "pl_PL", "yyyy-MM-dd", "HH:mm:ss"},
    {0x0405, "cs_CZ", "d.M.yyyy", "H:mm:ss"},       {0x040e, "hu_HU", "yyyy.MM.dd.", "H:mm:ss"},
    {0x0416, "pt_BR", "dd/MM/yyyy", "HH:mm:ss"},    {0x0816, "pt_PT", "dd-MM-yyyy", "HH:mm:ss"},
    {0x0419, "ru_RU", "dd.MM.yyyy", "H:mm:ss"},     {0x041f, "tr_TR", "dd.MM.yyyy", "HH:mm:ss"},
    {0x0411, "ja_JP", "yyyy/MM/dd", "H:mm:ss"},     {0x0804, "zh_CN", "yyyy/M/d", "H:mm:ss"},
    {0x0404, "zh_TW", "yyyy/M/d", "H:mm:ss"},       {0x007f, "", "MM/dd/yyyy", "HH:mm:ss"},
};

// The regional format a POSIX locale name ("de_DE.UTF-8@euro") stands for: the exact language and
// territory, else the first of the language, else ISO 8601 ("C", "POSIX" and unknown names).
const SRegionalFormat& FormatOfPosixName(std::string_view name)
{
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX")
    {
        return kIsoFormat;
    }
    for (const SRegionalFormat& format : kRegionalFormats)
    {
        if (name == format.posixName)
        {
            return format;
        }
    }
    const std::string_view language = name.substr(0, name.find('_'));
    for (const SRegionalFormat& format : kRegionalFormats)
    {
        if (*format.posixName && std::string_view(format.posixName).substr(0, language.size()) == language &&
            format.posixName[language.size()] == '_')
        {
            return format;
        }
    }
    return kIsoFormat;
}

const char* FirstSetVariable(std::initializer_list<const char*> names)
{
    for (const char* name : names)
    {
        const char* value = std::getenv(name);
        if (value && *value)
        {
            return value;
        }
    }
    return "";
}

// The regional format of a locale selector; nothing for a value that is no locale identifier.
std::optional<SRegionalFormat> ResolveLocale(std::int32_t locale, std::int32_t& resolved)
{
    resolved = locale;
    if (locale == 0 || locale == 2 || locale == kLocaleUserDefault)
    {
        resolved = kLocaleUserDefault;
        return FormatOfPosixName(FirstSetVariable({"LC_ALL", "LC_TIME", "LANG"}));
    }
    if (locale == 1 || locale == kLocaleSystemDefault)
    {
        resolved = kLocaleSystemDefault;
        return FormatOfPosixName(FirstSetVariable({"LANG"}));
    }
    // A locale identifier: a language in the low 16 bits and a sort order in the next four.
    if (locale < 0 || (static_cast<std::uint32_t>(locale) & 0xFFF00000u) != 0)
    {
        return std::nullopt;
    }
    const std::int32_t language = locale & 0xFFFF;
    for (const SRegionalFormat& format : kRegionalFormats)
    {
        if (format.languageId == language)
        {
            return format;
        }
    }
    // Another territory of a known language writes as the first territory of that language.
    for (const SRegionalFormat& format : kRegionalFormats)
    {
        if (format.languageId > 0x7f && (format.languageId & 0x3FF) == (language & 0x3FF))
        {
            return format;
        }
    }
    return kIsoFormat;
}

void AppendNumber(std::string& out, unsigned value, unsigned width)
{
    std::string digits = std::to_string(value);
    if (digits.size() < width)
    {
        out.append(width - digits.size(), '0');
    }
    out += digits;
}

std::string ApplyPattern(const char* pattern, const SSystemTime& time)
{
    std::string out;
    for (const char* p = pattern; *p;)
    {
        const char letter = *p;
        std::size_t run = 1;
        while (p[run] == letter)
        {
            ++run;
        }
        const unsigned width = run >= 2 ? 2 : 1;
        const unsigned hour12 = time.hour % 12 == 0 ? 12 : time.hour % 12;
        switch (letter)
        {
        case 'y':
            if (run >= 3)
            {
                AppendNumber(out, time.year, 4);
            }
            else
            {
                AppendNumber(out, time.year % 100, width);
            }
            break;
        case 'M':
            AppendNumber(out, time.month, width);
            break;
        case 'd':
            AppendNumber(out, time.day, width);
            break;
        case 'H':
            AppendNumber(out, time.hour, width);
            break;
        case 'h':
            AppendNumber(out, hour12, width);
            break;
        case 'm':
            AppendNumber(out, time.minute, width);
            break;
        case 's':
            AppendNumber(out, time.second, width);
            break;
        case 't':
            out += time.hour < 12 ? "AM" : "PM";
            break;
        default:
            out.append(run, letter);
            break;
        }
        p += run;
    }
    return out;
}

// ---- Reading -------------------------------------------------------------------------------------

enum class EDateOrder
{
    MonthDayYear,
    DayMonthYear,
    YearMonthDay,
};

EDateOrder OrderOf(const char* datePattern)
{
    const char* year = std::strchr(datePattern, 'y');
    const char* month = std::strchr(datePattern, 'M');
    const char* day = std::strchr(datePattern, 'd');
    if (year && month && year < month)
    {
        return EDateOrder::YearMonthDay;
    }
    if (day && month && day < month)
    {
        return EDateOrder::DayMonthYear;
    }
    return EDateOrder::MonthDayYear;
}

class CTimeTextReader
{
public:
    explicit CTimeTextReader(std::string_view text) : m_text(text) {}

    // Reads "[date] [time]" with at least one of them.
    bool Read(EDateOrder order, SSystemTime& time, bool& hasDate, bool& hasTime)
    {
        hasDate = false;
        hasTime = false;
        SkipBlanks();
        const std::size_t start = m_pos;
        if (ReadDate(order, time))
        {
            hasDate = true;
            // A trailing separator ("2024.01.02.") and an ISO "T" may precede the time.
            if (m_pos < m_text.size() && (m_text[m_pos] == '.' || m_text[m_pos] == 'T'))
            {
                ++m_pos;
            }
            SkipBlanks();
        }
        else
        {
            m_pos = start;
        }
        if (m_pos < m_text.size())
        {
            if (!ReadTime(time))
            {
                return false;
            }
            hasTime = true;
        }
        SkipBlanks();
        return m_pos == m_text.size() && (hasDate || hasTime);
    }

private:
    void SkipBlanks()
    {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t'))
        {
            ++m_pos;
        }
    }

    bool ReadNumber(unsigned& value, std::size_t& digits)
    {
        digits = 0;
        value = 0;
        while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9' && digits < 6)
        {
            value = value * 10 + static_cast<unsigned>(m_text[m_pos] - '0');
            ++m_pos;
            ++digits;
        }
        return digits > 0;
    }

    bool ReadDate(EDateOrder order, SSystemTime& time)
    {
        unsigned parts[3] = {};
        std::size_t digits[3] = {};
        char separator = 0;
        for (int i = 0; i < 3; ++i)
        {
            if (i > 0)
            {
                if (m_pos >= m_text.size() || std::strchr("/.-", m_text[m_pos]) == nullptr ||
                    (separator && m_text[m_pos] != separator))
                {
                    return false;
                }
                separator = m_text[m_pos++];
            }
            if (!ReadNumber(parts[i], digits[i]))
            {
                return false;
            }
        }
        unsigned year = 0, month = 0, day = 0;
        std::size_t yearDigits = 0;
        if (digits[0] >= 3 || order == EDateOrder::YearMonthDay)
        {
            year = parts[0], yearDigits = digits[0], month = parts[1], day = parts[2];
        }
        else if (order == EDateOrder::DayMonthYear)
        {
            day = parts[0], month = parts[1], year = parts[2], yearDigits = digits[2];
        }
        else
        {
            month = parts[0], day = parts[1], year = parts[2], yearDigits = digits[2];
        }
        if (yearDigits <= 2)
        {
            // Two-digit years as the automation conversions read them: 00-29 this century, 30-99
            // the last.
            year += year < 30 ? 2000 : 1900;
        }
        if (year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        {
            return false;
        }
        time.year = static_cast<std::uint16_t>(year);
        time.month = static_cast<std::uint16_t>(month);
        time.day = static_cast<std::uint16_t>(day);
        return true;
    }

    // "AM" or "PM" in any case: 0 and 12 hours, or nothing.
    std::optional<unsigned> ReadDesignator()
    {
        if (m_pos + 2 <= m_text.size())
        {
            const char first = static_cast<char>(m_text[m_pos] & ~0x20);
            const char second = static_cast<char>(m_text[m_pos + 1] & ~0x20);
            if ((first == 'A' || first == 'P') && second == 'M')
            {
                m_pos += 2;
                return first == 'A' ? 0u : 12u;
            }
        }
        return std::nullopt;
    }

    bool ReadTime(SSystemTime& time)
    {
        std::optional<unsigned> designator = ReadDesignator();
        SkipBlanks();
        unsigned hour = 0, minute = 0, second = 0;
        std::size_t digits = 0;
        if (!ReadNumber(hour, digits) || digits > 2 || m_pos >= m_text.size() || m_text[m_pos] != ':')
        {
            return false;
        }
        ++m_pos;
        if (!ReadNumber(minute, digits) || digits > 2)
        {
            return false;
        }
        if (m_pos < m_text.size() && m_text[m_pos] == ':')
        {
            ++m_pos;
            if (!ReadNumber(second, digits) || digits > 2)
            {
                return false;
            }
        }
        SkipBlanks();
        if (!designator)
        {
            designator = ReadDesignator();
        }
        if (designator)
        {
            if (hour < 1 || hour > 12)
            {
                return false;
            }
            hour = hour % 12 + *designator;
        }
        if (hour > 23 || minute > 59 || second > 59)
        {
            return false;
        }
        time.hour = static_cast<std::uint16_t>(hour);
        time.minute = static_cast<std::uint16_t>(minute);
        time.second = static_cast<std::uint16_t>(second);
        return true;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};
} // namespace

bool CWin32DateTime::SystemTimeToFileTime(const SSystemTime& time, std::int64_t& fileTime)
{
    if (!IsValid(time, 1601, 30827))
    {
        return false;
    }
    const std::int64_t days = DaysFromCivil(time.year, time.month, time.day) - kFileTimeEpochDays;
    fileTime = days * kTicksPerDay + SecondsOfDay(time) * kTicksPerSecond + time.milliseconds * 10'000;
    return true;
}

bool CWin32DateTime::SystemTimeToOleDate(const SSystemTime& time, double& date)
{
    SSystemTime checked = time;
    checked.milliseconds = 0;
    if (!IsValid(checked, 100, 9999))
    {
        return false;
    }
    const double days = static_cast<double>(DaysFromCivil(time.year, time.month, time.day) - kOleEpochDays);
    const double fraction = static_cast<double>(SecondsOfDay(time)) / 86400.0;
    date = days >= 0 ? days + fraction : days - fraction;
    return true;
}

bool CWin32DateTime::OleDateToSystemTime(double date, SSystemTime& time)
{
    if (!(date >= kOleMin && date <= kOleMax + 0.5 / 86400.0))
    {
        return false;
    }
    std::int64_t days = static_cast<std::int64_t>(std::trunc(date));
    std::int64_t seconds = std::llround(std::fabs(date - static_cast<double>(days)) * 86400.0);
    if (seconds >= 86400)
    {
        seconds -= 86400;
        ++days;
    }
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    const std::int64_t civil = days + kOleEpochDays;
    CivilFromDays(civil, year, month, day);
    if (year < 100 || year > 9999)
    {
        return false;
    }
    time.year = static_cast<std::uint16_t>(year);
    time.month = static_cast<std::uint16_t>(month);
    time.dayOfWeek = DayOfWeek(civil);
    time.day = static_cast<std::uint16_t>(day);
    time.hour = static_cast<std::uint16_t>(seconds / 3600);
    time.minute = static_cast<std::uint16_t>(seconds / 60 % 60);
    time.second = static_cast<std::uint16_t>(seconds % 60);
    time.milliseconds = 0;
    return true;
}

bool CWin32DateTime::SetSystemTime(const SSystemTime& time)
{
    if (!IsValid(time, 1601, 30827))
    {
        return false;
    }
    m_time = time;
    m_time.dayOfWeek = DayOfWeek(DaysFromCivil(time.year, time.month, time.day));
    return true;
}

void CWin32DateTime::SetToNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t days = now.tv_sec >= 0 ? now.tv_sec / 86400 : (now.tv_sec - 86399) / 86400;
    const std::int64_t seconds = now.tv_sec - days * 86400;
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    m_time.year = static_cast<std::uint16_t>(year);
    m_time.month = static_cast<std::uint16_t>(month);
    m_time.dayOfWeek = DayOfWeek(days);
    m_time.day = static_cast<std::uint16_t>(day);
    m_time.hour = static_cast<std::uint16_t>(seconds / 3600);
    m_time.minute = static_cast<std::uint16_t>(seconds / 60 % 60);
    m_time.second = static_cast<std::uint16_t>(seconds % 60);
    m_time.milliseconds = static_cast<std::uint16_t>(now.tv_nsec / 1'000'000);
}

std::int32_t CWin32DateTime::Compare(IPlatformDateTime* other)
{
    try
    {
        CWin32DateTime* that = dynamic_cast<CWin32DateTime*>(other);
        VALIDATE_POINTER_VX_v2(that, 0);
        std::int64_t mine = 0;
        std::int64_t theirs = 0;
        if (!SystemTimeToFileTime(m_time, mine) || !SystemTimeToFileTime(that->m_time, theirs))
        {
            throw NewError<CWin32DateTimeError>(nullptr, kFile, __LINE__,
                                                "Couldn't convert form system time to file time.");
        }
        return mine < theirs ? -1 : (mine > theirs ? 1 : 0);
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32DateTimeError>(kFile, __LINE__,
                                                    "Tried to compare 2 times in method Compare()");
    }
}

std::int64_t CWin32DateTime::GetHours()
{
    try
    {
        std::int64_t fileTime = 0;
        if (!SystemTimeToFileTime(m_time, fileTime))
        {
            throw NewError<CWin32DateTimeError>(nullptr, kFile, __LINE__,
                                                "Couldn't convert from system time to file time.");
        }
        return fileTime / kTicksPerHour;
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32DateTimeError>(
            kFile, __LINE__, "Tried to count the hours of the time in method GetHours()");
    }
}

void CWin32DateTime::ToText(IText& text, std::int32_t kind, std::int32_t locale)
{
    try
    {
        std::int32_t resolved = 0;
        const std::optional<SRegionalFormat> format = ResolveLocale(locale, resolved);
        if (!format)
        {
            throw NewError<CWin32DateTimeError>(nullptr, kFile, __LINE__,
                                                "Tried to create a string from a date with locale %d but the "
                                                "VarBstrFromDate function failed.",
                                                resolved);
        }
        double date = 0.0;
        SSystemTime shown;
        if (!SystemTimeToOleDate(m_time, date) || !OleDateToSystemTime(date, shown))
        {
            // A time never set (or one beyond the years 100 to 9999 of the regional texts) has no
            // text.
            text.SetText("");
            return;
        }
        std::string written;
        if (kind == kKindTimeOnly)
        {
            written = ApplyPattern(format->timePattern, shown);
        }
        else if (kind == kKindDateOnly)
        {
            written = ApplyPattern(format->datePattern, shown);
        }
        else
        {
            written =
                ApplyPattern(format->datePattern, shown) + " " + ApplyPattern(format->timePattern, shown);
        }
        text.SetText(written.c_str());
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32DateTimeError>(
            kFile, __LINE__, "Tried to convert the time to the specified text format in method ToText()");
    }
}

bool CWin32DateTime::FromText(const char* text, std::int32_t kind, std::int32_t locale)
{
    try
    {
        if (!text)
        {
            return false;
        }
        if (kind == kKindReadNothing)
        {
            return true;
        }
        std::int32_t resolved = 0;
        const std::optional<SRegionalFormat> format = ResolveLocale(locale, resolved);
        if (!format || strnlen(text, kMaxTextLength) >= kMaxTextLength)
        {
            return false;
        }
        // A part the text leaves out is that of the automation conversions' zero date, 30 December
        // 1899 00:00:00.
        SSystemTime parsed{1899, 12, 0, 30, 0, 0, 0, 0};
        bool hasDate = false;
        bool hasTime = false;
        CTimeTextReader reader(text);
        if (!reader.Read(OrderOf(format->datePattern), parsed, hasDate, hasTime))
        {
            return false;
        }
        if (kind == kKindTimeOnly)
        {
            parsed.year = 1899, parsed.month = 12, parsed.day = 30;
        }
        else if (kind == kKindDateOnly)
        {
            parsed.hour = 0, parsed.minute = 0, parsed.second = 0;
        }
        double date = 0.0;
        SSystemTime result;
        if (!SystemTimeToOleDate(parsed, date) || !OleDateToSystemTime(date, result))
        {
            return false;
        }
        m_time = result;
        return true;
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32DateTimeError>(kFile, __LINE__,
                                                    "Tried to parse the time from text in method FromText()");
    }
}
