#pragma once

#include "compat/registry/RegistryTypes.h"
#include "compat/registry/RegistryValue.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The contents of one hive file: a tree of keys, each with its values in the
// order they were first set. Key and value names compare without regard to
// ASCII case and keep the case they were created with.
//
// The file is text, one line per key or value:
//
//   Orvelle Registry 1
//   [Software\Varnholt\Orvelle\General]
//   @="default value"
//   "FwPath"="C:\\Program Files\\firmware"
//   "Count"=dword:00000400
//
// Strings escape \\, \", control characters (\n, \r, \t, \xHH); other bytes
// are kept as they are (UTF-8). Sub-keys are written in name order.
class CRegistryHive
{
public:
    struct SValue
    {
        std::string name;
        CRegistryValue value;
    };

    class CKey
    {
    public:
        CKey() = default;
        explicit CKey(std::string name) : m_name(std::move(name)) {}
        CKey(const CKey& other);
        CKey& operator=(const CKey&) = delete;

        const std::string& Name() const { return m_name; }

        const std::vector<SValue>& Values() const { return m_values; }
        const SValue* FindValue(std::string_view name) const;
        // Replaces the value of that name in place, or appends it.
        void SetValue(std::string_view name, CRegistryValue value);
        bool DeleteValue(std::string_view name);

        std::size_t SubKeyCount() const { return m_subKeys.size(); }
        // Sub-keys in the stable order of their folded names.
        const CKey* SubKeyAt(std::size_t index) const;
        CKey* FindSubKey(std::string_view name);
        const CKey* FindSubKey(std::string_view name) const;
        CKey& FindOrAddSubKey(std::string_view name);
        bool DeleteSubKey(std::string_view name);

    private:
        friend class CRegistryHive;

        std::string m_name;
        std::vector<SValue> m_values;
        std::map<std::string, std::unique_ptr<CKey>> m_subKeys; // by folded name
    };

    CRegistryHive() = default;
    CRegistryHive(const CRegistryHive& other) = default;

    CKey& Root() { return m_root; }
    const CKey& Root() const { return m_root; }

    CKey* Find(const std::vector<std::string>& path);
    const CKey* Find(const std::vector<std::string>& path) const;
    CKey& FindOrCreate(const std::vector<std::string>& path);

    // What makes a text no hive: the line (counted from 1; 0 for the text as a
    // whole) and what is wrong with it.
    struct SParseProblem
    {
        std::size_t line = 0;
        std::string what;
    };

    // Reads a hive file's text. A text that is not a hive gives BadDatabase,
    // leaves `hive` as it was and says why in `problem`.
    static ERegistryResult Parse(std::string_view text, CRegistryHive& hive);
    static ERegistryResult Parse(std::string_view text, CRegistryHive& hive, SParseProblem& problem);
    std::string Serialize() const;

    // Splits a key path at backslashes, skipping empty names, and checks each
    // name (1 to 255 characters, no control characters). A path made of
    // backslashes alone names no key and is refused (InvalidParameter), so it
    // can never stand for the key it is taken from; the empty path stays valid.
    static ERegistryResult SplitPath(std::string_view path, std::vector<std::string>& names);
    static bool IsValidValueName(std::string_view name);
    static bool IsValidString(std::string_view text);
    static std::string Fold(std::string_view name);

private:
    CKey m_root;
};
