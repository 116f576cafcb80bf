#pragma once

#include "framework/ui_framework/RefIdentifiable.h"
#include "shared/system/ISettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

class IPlatformInfiniteLock;

// The framework's settings store: name and value texts sorted byte-wise by name, and the settings
// file form of one "name = value" line per setting (CR LF line ends; CR LF or LF are read).
// Reading and writing files also take the settings mutex of the registry's settings manager, so
// that no two stores of the process work on files at once.
class CSettingsINI : public CRefIdentifiable, public virtual ISettings
{
public:
    static constexpr std::int32_t kId = 2302755;
    // The longest name or value a settings file may hold.
    static constexpr std::size_t kMaxTokenLength = 1023;
    static constexpr std::int32_t kSettingsMutexTimeoutMs = 5000;

    // Without a current registry (or a lock from its platform factory) the store is made without a
    // lock, the failure is reported under "SettingsINI", and every locked operation then fails.
    CSettingsINI();
    ~CSettingsINI() override;

    // A line without '=' (other than a blank one) is reported under "SettingsINI" with the file and
    // its line number, and skipped. Stops at the first line with no name before its '=', or with a
    // name or value longer than kMaxTokenLength bytes, and raises ISettingsError; the settings before
    // it stay read.
    void ReadFromFile(const char* fileName, bool clearFirst) override;
    // Writes a temporary file beside the target and renames it into place, so the target is never
    // left half written. Fails with ISettingsError when the settings mutex cannot be taken in time.
    void WriteToFile(const char* fileName) override;

    void SetBool(const char* name, bool value) override;
    void SetBoolFromInt(const char* name, std::int32_t value) override;
    void SetDouble(const char* name, double value) override;
    void SetFloat(const char* name, float value) override;
    void SetInt(const char* name, std::int32_t value) override;
    void SetUInt(const char* name, std::uint32_t value) override;
    void SetString(const char* name, const char* value) override;
    void SetULong(const char* name, std::uint32_t value) override;

    bool GetBool(const char* name, bool raiseIfMissing, bool defaultValue) override;
    double GetDouble(const char* name, bool raiseIfMissing, double defaultValue) override;
    float GetFloat(const char* name, bool raiseIfMissing, float defaultValue) override;
    std::int32_t GetInt(const char* name, bool raiseIfMissing, std::int32_t defaultValue) override;
    std::uint32_t GetUInt(const char* name, bool raiseIfMissing, std::uint32_t defaultValue) override;
    std::uint32_t GetULong(const char* name, bool raiseIfMissing, std::uint32_t defaultValue) override;
    char* GetString(const char* name, char* buffer, std::size_t size, bool raiseIfMissing) override;

    std::int32_t GetCount() override;
    bool GetNameAt(std::int32_t index, char* buffer, std::size_t size, bool raiseIfMissing) override;
    bool GetValueAt(std::int32_t index, char* buffer, std::size_t size, bool raiseIfMissing) override;

    bool HasValue(const char* name) override;

private:
    void Store(const char* name, std::string value);
    // The value text of a name, under the store's lock; null when the name is absent and the
    // caller did not ask for an error.
    const std::string* FindValue(const char* name, bool raiseIfMissing) const;
    // The entry at a position in name order; null when there is none and the caller did not ask for
    // an error (which names the entry as `what`).
    const std::pair<const std::string, std::string>* EntryAt(std::int32_t index, bool raiseIfMissing,
                                                             const char* what);
    void ReadLines(std::FILE* file, const char* fileName);
    void WriteLines(const std::string& target, const char* fileName);

    std::map<std::string, std::string> m_settings;
    std::unique_ptr<IPlatformInfiniteLock> m_lock;
};

// "true" or "false" in any case of letters; any other text is read as a number and is true
// unless it is nearly zero.
bool ParseBool(const char* text);

// True when x lies within the bound that the tolerance or the ulps of the reference give. Called
// with (x, 1.0, 0.0, 10) it is true exactly when |x| <= 10 * 2^-52.
bool IsNearlyZero(double x, double reference, double tolerance, std::int32_t ulps);
// The same in single precision: the ulps are float ulps.
bool IsNearlyZero(float x, float reference, float tolerance, std::int32_t ulps);

// The C runtime's decimal reading of a double, independent of the process locale: leading blanks
// are skipped and a text that does not start with a number reads as 0.
double ReadDecimalNumber(const char* text);

// Each returns false and leaves the target unchanged when the value is too large for the target
// type (or not a number), and clamps a value that is too small. Whole-number targets round half
// toward zero: 2.5 gives 2, 2.6 gives 3, -2.6 gives -3.
bool ConvertDoubleToInt(double value, std::int32_t& target);
bool ConvertDoubleToUInt(double value, std::uint32_t& target);
bool ConvertDoubleToFloat(double value, float& target);
bool ConvertDoubleToDouble(double value, double& target);
