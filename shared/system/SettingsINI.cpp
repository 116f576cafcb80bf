#include "shared/system/SettingsINI.h"

#include "shared/platform/IPlatformFactory.h"
#include "shared/platform/IPlatformLock.h"
#include "shared/system/ISettingsManager.h"
#include "shared/system/LocalLock.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/ValidatePointer.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <strings.h>
#include <system_error>
#include <utility>

namespace
{
constexpr const char* kFile = "SettingsINI";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Trailing blanks and line-end characters go, then leading blanks.
std::string Trim(const std::string& token)
{
    std::size_t end = token.size();
    while (end > 0 && (IsBlank(token[end - 1]) || token[end - 1] == '\r' || token[end - 1] == '\n'))
    {
        --end;
    }
    std::size_t begin = 0;
    while (begin < end && IsBlank(token[begin]))
    {
        ++begin;
    }
    return token.substr(begin, end - begin);
}

// Holds the settings mutex of the registry's settings manager for one file operation. Without a
// settings manager there is nobody to serialise with, and the operation goes on.
class CSettingsMutexHold
{
public:
    CSettingsMutexHold() = default;
    CSettingsMutexHold(const CSettingsMutexHold&) = delete;
    CSettingsMutexHold& operator=(const CSettingsMutexHold&) = delete;
    ~CSettingsMutexHold()
    {
        if (!m_mutex)
        {
            return;
        }
        try
        {
            m_mutex->Unlock();
        }
        catch (...)
        {
            CError::LogAndDelete(
                WrapCurrentError<ISettingsError>(kFile, __LINE__, "Unable to release the settings mutex."));
        }
    }

    // False when the wait timed out.
    bool Acquire(std::int32_t timeoutMs)
    {
        m_manager = SystemGetSettingsManager();
        if (!m_manager)
        {
            return true;
        }
        m_mutex = m_manager->Lock(timeoutMs);
        return m_mutex != nullptr;
    }

private:
    CRefPtr<ISettingsManager> m_manager;
    IPlatformLock* m_mutex = nullptr;
};

// A file beside the target that replaces it on Commit; removed when the write does not get there.
class CReplacementFile
{
public:
    explicit CReplacementFile(std::filesystem::path target) : m_target(std::move(target)) {}
    CReplacementFile(const CReplacementFile&) = delete;
    CReplacementFile& operator=(const CReplacementFile&) = delete;
    ~CReplacementFile()
    {
        if (m_file)
        {
            std::fclose(m_file);
        }
        if (!m_path.empty())
        {
            std::error_code ignored;
            std::filesystem::remove(m_path, ignored);
        }
    }

    // Null when no file could be created in the target's folder.
    std::FILE* Open()
    {
        static std::atomic<std::uint32_t> s_counter{0};
        const auto ticks =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            const std::uint64_t unique = ticks ^ (static_cast<std::uint64_t>(s_counter.fetch_add(1)) << 40);
            std::filesystem::path candidate = m_target;
            candidate += FormatText(".%016llx.tmp", static_cast<unsigned long long>(unique));
            m_file = std::fopen(candidate.c_str(), "wbx");
            if (m_file)
            {
                m_path = candidate;
                return m_file;
            }
            if (errno != EEXIST)
            {
                return nullptr;
            }
        }
        return nullptr;
    }

    // Flushes and closes the file, gives it the target's permissions and renames it over the target.
    void Commit(const char* fileName)
    {
        const bool written = std::ferror(m_file) == 0 && std::fflush(m_file) == 0;
        const bool closed = std::fclose(std::exchange(m_file, nullptr)) == 0;
        if (!written || !closed)
        {
            throw NewError<ISettingsError>(nullptr, kFile, __LINE__,
                                           "Unable to write the settings for the file: %s (%s).", fileName,
                                           std::strerror(errno));
        }
        std::error_code error;
        const std::filesystem::file_status target = std::filesystem::status(m_target, error);
        if (!error && std::filesystem::exists(target))
        {
            std::filesystem::permissions(m_path, target.permissions(), error);
        }
        std::filesystem::rename(m_path, m_target, error);
        if (error)
        {
            throw NewError<ISettingsError>(nullptr, kFile, __LINE__,
                                           "Unable to replace the file: %s with the new settings (%s).",
                                           fileName, error.message().c_str());
        }
        m_path.clear();
    }

private:
    std::filesystem::path m_target;
    std::filesystem::path m_path;
    std::FILE* m_file = nullptr;
};

// Writing a symbolic link's target keeps the link.
std::filesystem::path ResolveTarget(const char* fileName)
{
    std::filesystem::path target(fileName);
    std::error_code error;
    if (std::filesystem::is_symlink(target, error))
    {
        std::filesystem::path resolved = std::filesystem::weakly_canonical(target, error);
        if (!error)
        {
            return resolved;
        }
    }
    return target;
}

std::string FormatNumber(double value)
{
    char buffer[64];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    if (result.ec != std::errc())
    {
        throw NewError<ISettingsError>(nullptr, kFile, __LINE__, "Could not convert value.");
    }
    return std::string(buffer, result.ptr);
}

template <class Integer> std::string FormatInteger(Integer value)
{
    char buffer[32];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Copies as much of the text as fits with its terminating zero.
void CopyCut(const std::string& text, char* buffer, std::size_t size)
{
    if (size == 0)
    {
        return;
    }
    VALIDATE_POINTER_VX_v2(buffer, 1);
    const std::size_t count = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
}

// Whether a number that from_chars found out of range is too large (rather than too small):
// decimal digits are weighed with their exponent, hexadecimal ones by their binary exponent.
bool IsTooLarge(const char* begin, const char* end, bool hexadecimal)
{
    const char exponentMark = hexadecimal ? 'p' : 'e';
    const char* mark = begin;
    while (mark < end && std::tolower(static_cast<unsigned char>(*mark)) != exponentMark)
    {
        ++mark;
    }
    long long exponent = 0;
    if (mark < end)
    {
        std::from_chars(mark + 1 + (mark[1] == '+' ? 1 : 0), end, exponent);
    }
    if (hexadecimal)
    {
        return exponent >= 0;
    }
    long long integerDigits = 0;
    long long leadingFractionZeros = 0;
    bool inFraction = false;
    bool significant = false;
    for (const char* p = begin; p < mark; ++p)
    {
        if (*p == '.')
        {
            inFraction = true;
        }
        else if (*p != '0' || significant)
        {
            significant = true;
            if (inFraction)
            {
                break;
            }
            ++integerDigits;
        }
        else if (inFraction)
        {
            ++leadingFractionZeros;
        }
    }
    const long long magnitude =
        integerDigits > 0 ? integerDigits - 1 + exponent : exponent - leadingFractionZeros - 1;
    return magnitude >= 0;
}

// A stored value read as a number and converted to the type asked for; the default when the value is
// missing.
template <class Number>
Number ReadNumber(const std::string* value, Number defaultValue, bool (*convert)(double, Number&))
{
    Number result = defaultValue;
    if (value)
    {
        convert(ReadDecimalNumber(value->c_str()), result);
    }
    return result;
}
} // namespace

CSettingsINI::CSettingsINI() : CRefIdentifiable(kId, "Settings")
{
    try
    {
        CRefPtr<IPlatformFactory> factory = SystemGetPlatformFactory();
        VALIDATE_POINTER_VX_v2(factory.Get(), 1);
        m_lock = factory->CreateInfiniteLock();
        VALIDATE_POINTER_VX_v2(m_lock.get(), 1);
    }
    catch (...)
    {
        CError::HandleAndDelete(WrapCurrentError<CError>(kFile, __LINE__,
                                                         "CSettingsINI unable to create it's lock.",
                                                         EComText::AppendAfterTwoBlanks, EUnknownText::Short),
                                eSeveritySilent, "SettingsINI");
    }
}

CSettingsINI::~CSettingsINI() = default;

void CSettingsINI::ReadFromFile(const char* fileName, bool clearFirst)
{
    VALIDATE_POINTER_VX_v2(fileName, 0);
    CError* openError = nullptr;
    try
    {
        CLocalLock local(m_lock.get());
        CSettingsMutexHold hold;
        if (!hold.Acquire(kSettingsMutexTimeoutMs))
        {
            // Files are replaced whole by renaming, so reading without the mutex still sees a
            // complete file.
            CError::HandleAndDelete(
                NewError<ISettingsError>(
                    nullptr, kFile, __LINE__,
                    "Timed out after %d ms waiting for the settings lock; reading the file: "
                    "%s without it.",
                    kSettingsMutexTimeoutMs, fileName),
                eSeveritySilent, "SettingsINI");
        }
        if (clearFirst)
        {
            m_settings.clear();
        }
        std::FILE* file = std::fopen(fileName, "rb");
        if (!file)
        {
            openError = NewError<ISettingsError>(
                nullptr, kFile, __LINE__, "Unable to open the file: %s to read the settings from.", fileName);
        }
        else
        {
            std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, &std::fclose);
            ReadLines(file, fileName);
        }
    }
    catch (...)
    {
        throw WrapCurrentError<ISettingsError>(
            kFile, __LINE__,
            FormatText("Generic exception. Unable to retrieve settings from file: %s.", fileName).c_str(),
            EComText::Append, EUnknownText::Short);
    }
    if (openError)
    {
        throw openError;
    }
}

void CSettingsINI::ReadLines(std::FILE* file, const char* fileName)
{
    for (std::int32_t line = 1;; ++line)
    {
        std::string name;
        std::string value;
        bool sawEquals = false;
        bool sawAny = false;
        bool tooLong = false;
        int c = 0;
        while ((c = std::getc(file)) != EOF && c != '\n')
        {
            sawAny = true;
            std::string& token = sawEquals ? value : name;
            if (!sawEquals && c == '=')
            {
                sawEquals = true;
                continue;
            }
            token.push_back(static_cast<char>(c));
            // The limit applies to the trimmed token; this bound only keeps a hostile line from
            // filling memory.
            if (token.size() > 4 * kMaxTokenLength)
            {
                tooLong = true;
                break;
            }
        }
        if (std::ferror(file))
        {
            throw NewError<ISettingsError>(
                nullptr, kFile, __LINE__, "Unable to read line %d of the settings file: %s.", line, fileName);
        }
        if (!sawAny && c == EOF)
        {
            return;
        }
        const std::string trimmedName = Trim(name);
        const std::string trimmedValue = Trim(value);
        if (tooLong || trimmedName.size() > kMaxTokenLength || trimmedValue.size() > kMaxTokenLength)
        {
            throw NewError<ISettingsError>(
                nullptr, kFile, __LINE__,
                "Line %d of the settings file: %s holds a name or value longer than %zu "
                "bytes; the settings before it were read.",
                line, fileName, kMaxTokenLength);
        }
        if (!sawEquals)
        {
            // A stray line (a section header, a note) costs only itself, not the settings after it.
            if (!trimmedName.empty())
            {
                CError::HandleAndDelete(
                    NewError<ISettingsError>(nullptr, kFile, __LINE__,
                                             "Line %d of the settings file: %s has no '=' after "
                                             "its name; the line was skipped.",
                                             line, fileName),
                    eSeveritySilent, "SettingsINI");
            }
            continue;
        }
        if (trimmedName.empty())
        {
            throw NewError<ISettingsError>(nullptr, kFile, __LINE__,
                                           "Line %d of the settings file: %s has no name before its '='; the "
                                           "settings before it were read.",
                                           line, fileName);
        }
        m_settings[trimmedName] = trimmedValue;
    }
}

void CSettingsINI::WriteToFile(const char* fileName)
{
    VALIDATE_POINTER_VX_v2(fileName, 0);
    CError* openError = nullptr;
    try
    {
        CLocalLock local(m_lock.get());
        CSettingsMutexHold hold;
        if (!hold.Acquire(kSettingsMutexTimeoutMs))
        {
            throw NewError<ISettingsError>(
                nullptr, kFile, __LINE__,
                "Timed out after %d ms waiting for the settings lock; the file: %s was "
                "left unchanged.",
                kSettingsMutexTimeoutMs, fileName);
        }
        CReplacementFile replacement(ResolveTarget(fileName));
        std::FILE* file = replacement.Open();
        if (!file)
        {
            openError = NewError<ISettingsError>(
                nullptr, kFile, __LINE__, "Unable to open the file: %s to write the settings to.", fileName);
        }
        else
        {
            for (const auto& [name, value] : m_settings)
            {
                std::fwrite(name.data(), 1, name.size(), file);
                std::fputs(" = ", file);
                std::fwrite(value.data(), 1, value.size(), file);
                std::fputs("\r\n", file);
            }
            replacement.Commit(fileName);
        }
    }
    catch (...)
    {
        throw WrapCurrentError<ISettingsError>(
            kFile, __LINE__, "Unable to export the settings to the specified file.  Unknown Exception.",
            EComText::Append, EUnknownText::Short);
    }
    if (openError)
    {
        throw openError;
    }
}

void CSettingsINI::Store(const char* name, std::string value)
{
    VALIDATE_POINTER_VX_v2(name, 0);
    CLocalLock local(m_lock.get());
    m_settings[name] = std::move(value);
}

void CSettingsINI::SetBool(const char* name, bool value)
{
    Store(name, value ? "true" : "false");
}

void CSettingsINI::SetBoolFromInt(const char* name, std::int32_t value)
{
    SetBool(name, value == 1);
}

void CSettingsINI::SetDouble(const char* name, double value)
{
    Store(name, FormatNumber(value));
}

void CSettingsINI::SetFloat(const char* name, float value)
{
    Store(name, FormatNumber(static_cast<double>(value)));
}

void CSettingsINI::SetInt(const char* name, std::int32_t value)
{
    Store(name, FormatInteger(value));
}

void CSettingsINI::SetUInt(const char* name, std::uint32_t value)
{
    Store(name, FormatInteger(value));
}

void CSettingsINI::SetString(const char* name, const char* value)
{
    Store(name, value ? value : "");
}

void CSettingsINI::SetULong(const char* name, std::uint32_t value)
{
    SetUInt(name, value);
}

const std::string* CSettingsINI::FindValue(const char* name, bool raiseIfMissing) const
{
    VALIDATE_POINTER_VX_v2(name, 0);
    const auto found = m_settings.find(name);
    if (found != m_settings.end())
    {
        return &found->second;
    }
    if (raiseIfMissing)
    {
        throw NewError<ISettingsError>(nullptr, kFile, __LINE__, "Could not find value: %s.", name);
    }
    return nullptr;
}

bool CSettingsINI::GetBool(const char* name, bool raiseIfMissing, bool defaultValue)
{
    CLocalLock local(m_lock.get());
    const std::string* value = FindValue(name, raiseIfMissing);
    return value ? ParseBool(value->c_str()) : defaultValue;
}

double CSettingsINI::GetDouble(const char* name, bool raiseIfMissing, double defaultValue)
{
    CLocalLock local(m_lock.get());
    return ReadNumber(FindValue(name, raiseIfMissing), defaultValue, ConvertDoubleToDouble);
}

float CSettingsINI::GetFloat(const char* name, bool raiseIfMissing, float defaultValue)
{
    CLocalLock local(m_lock.get());
    return ReadNumber(FindValue(name, raiseIfMissing), defaultValue, ConvertDoubleToFloat);
}

std::int32_t CSettingsINI::GetInt(const char* name, bool raiseIfMissing, std::int32_t defaultValue)
{
    CLocalLock local(m_lock.get());
    return ReadNumber(FindValue(name, raiseIfMissing), defaultValue, ConvertDoubleToInt);
}

std::uint32_t CSettingsINI::GetUInt(const char* name, bool raiseIfMissing, std::uint32_t defaultValue)
{
    CLocalLock local(m_lock.get());
    return ReadNumber(FindValue(name, raiseIfMissing), defaultValue, ConvertDoubleToUInt);
}

std::uint32_t CSettingsINI::GetULong(const char* name, bool raiseIfMissing, std::uint32_t defaultValue)
{
    return GetUInt(name, raiseIfMissing, defaultValue);
}

char* CSettingsINI::GetString(const char* name, char* buffer, std::size_t size, bool raiseIfMissing)
{
    CLocalLock local(m_lock.get());
    const std::string* value = FindValue(name, raiseIfMissing);
    CopyCut(value ? *value : std::string(), buffer, size);
    return buffer;
}

std::int32_t CSettingsINI::GetCount()
{
    return static_cast<std::int32_t>(m_settings.size());
}

const std::pair<const std::string, std::string>* CSettingsINI::EntryAt(std::int32_t index,
                                                                       bool raiseIfMissing, const char* what)
{
    if (index >= 0 && index < GetCount())
    {
        return &*std::next(m_settings.begin(), index);
    }
    if (raiseIfMissing)
    {
        throw NewError<CError>(nullptr, kFile, __LINE__, "Could not find %s at index: %d.", what, index);
    }
    return nullptr;
}

bool CSettingsINI::GetNameAt(std::int32_t index, char* buffer, std::size_t size, bool raiseIfMissing)
{
    const auto* entry = EntryAt(index, raiseIfMissing, "entry");
    if (!entry)
    {
        return false;
    }
    CopyCut(entry->first, buffer, size);
    return true;
}

bool CSettingsINI::GetValueAt(std::int32_t index, char* buffer, std::size_t size, bool raiseIfMissing)
{
    const auto* entry = EntryAt(index, raiseIfMissing, "value");
    if (!entry)
    {
        return false;
    }
    CopyCut(entry->second, buffer, size);
    return true;
}

bool CSettingsINI::HasValue(const char* name)
{
    CLocalLock local(m_lock.get());
    return FindValue(name, false) != nullptr;
}

bool ParseBool(const char* text)
{
    if (!text)
    {
        return false;
    }
    if (strcasecmp(text, "true") == 0)
    {
        return true;
    }
    if (strcasecmp(text, "false") == 0)
    {
        return false;
    }
    return !IsNearlyZero(ReadDecimalNumber(text), 1.0, 0.0, 10);
}

namespace
{
template <class T> bool NearlyZero(T x, T reference, T tolerance, std::int32_t ulps)
{
    T bound = 0;
    if (tolerance > 0 && ulps == 0)
    {
        bound = tolerance;
    }
    else if (tolerance > 0 || ulps == 0)
    {
        return false;
    }
    else
    {
        constexpr T kEpsilon = std::numeric_limits<T>::epsilon();
        T e = kEpsilon;
        if (std::fabs(reference) >= 3.0)
        {
            const auto n = static_cast<std::int32_t>(std::log(std::fabs(reference)) - 1.0);
            e = static_cast<T>(std::pow(2.0, n / std::log(2.0))) * kEpsilon;
        }
        bound = e * static_cast<T>(ulps);
    }
    return -bound <= x && x <= bound;
}
} // namespace

bool IsNearlyZero(double x, double reference, double tolerance, std::int32_t ulps)
{
    return NearlyZero(x, reference, tolerance, ulps);
}

bool IsNearlyZero(float x, float reference, float tolerance, std::int32_t ulps)
{
    return NearlyZero(x, reference, tolerance, ulps);
}

double ReadDecimalNumber(const char* text)
{
    if (!text)
    {
        return 0.0;
    }
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
    {
        ++p;
    }
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
    {
        ++p;
    }
    if (*p == '-' || *p == '+')
    {
        return 0.0;
    }
    const char* end = p + std::strlen(p);
    const bool hexadecimal = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    const char* digits = hexadecimal ? p + 2 : p;
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(
        digits, end, value, hexadecimal ? std::chars_format::hex : std::chars_format::general);
    // from_chars accepts a minus sign of its own, but after "0x" a sign is no digit.
    if (result.ec == std::errc::invalid_argument || (hexadecimal && *digits == '-'))
    {
        // "0x" without hexadecimal digits reads as the 0 in front of it.
        return negative && hexadecimal ? -0.0 : 0.0;
    }
    if (result.ec == std::errc::result_out_of_range)
    {
        value = IsTooLarge(digits, result.ptr, hexadecimal) ? HUGE_VAL : 0.0;
    }
    return negative ? -value : value;
}

bool ConvertDoubleToInt(double value, std::int32_t& target)
{
    if (std::isnan(value) || value > 2147483647.0)
    {
        return false;
    }
    if (value < -2147483648.0)
    {
        target = std::numeric_limits<std::int32_t>::min();
        return true;
    }
    const double truncated = std::trunc(value);
    auto result = static_cast<std::int32_t>(truncated);
    if (std::fabs(truncated - value) > 0.5)
    {
        result += value > 0.0 ? 1 : -1;
    }
    target = result;
    return true;
}

bool ConvertDoubleToUInt(double value, std::uint32_t& target)
{
    if (std::isnan(value) || value > 4294967295.0)
    {
        return false;
    }
    if (value < 0.0)
    {
        target = 0;
        return true;
    }
    const double truncated = std::trunc(value);
    auto result = static_cast<std::uint32_t>(truncated);
    if (value - truncated > 0.5)
    {
        ++result;
    }
    target = result;
    return true;
}

bool ConvertDoubleToFloat(double value, float& target)
{
    constexpr double kMax = std::numeric_limits<float>::max();
    if (std::isnan(value) || value > kMax)
    {
        return false;
    }
    // The nearest float: above 2^24 floats lie further apart than one, and stepping away from the
    // nearest one would only add error.
    target = value < -kMax ? -std::numeric_limits<float>::max() : static_cast<float>(value);
    return true;
}

bool ConvertDoubleToDouble(double value, double& target)
{
    constexpr double kMax = std::numeric_limits<double>::max();
    if (std::isnan(value) || value > kMax)
    {
        return false;
    }
    target = value < -kMax ? -kMax : value;
    return true;
}
