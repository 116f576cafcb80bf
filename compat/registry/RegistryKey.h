#pragma once

#include "compat/registry/RegistryHive.h"
#include "compat/registry/RegistryTypes.h"
#include "compat/registry/RegistryValue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// An open key of the file-backed registry.
//
// A key is addressed by its hive and path; it holds no file open. Every call
// reads the hive's current file (cached while unchanged), and every change is
// saved at once, so several programs can share the store. A key deleted
// after it was opened answers KeyDeleted.
//
// Names of keys and values compare without regard to ASCII case. Paths use
// backslashes between key names; empty names are skipped, and a path of
// backslashes alone is refused (InvalidParameter): it names no key. The default
// value of a key has the empty name. Values are listed by index in the order
// they were first set; sub-keys in the order of their names.
class CRegistryKey
{
public:
    CRegistryKey() = default;

    // Opens an existing key. A key opened for writing (readOnly false) must
    // lie in a hive that may be changed (AccessDenied otherwise).
    static ERegistryResult Open(ERegistryHive hive, std::string_view path, bool readOnly, CRegistryKey& key);
    // Opens a key for reading and writing, creating it and the keys above it
    // when they are missing.
    static ERegistryResult Create(ERegistryHive hive, std::string_view path, CRegistryKey& key);

    ERegistryResult OpenSubKey(std::string_view path, bool readOnly, CRegistryKey& key) const;
    ERegistryResult CreateSubKey(std::string_view path, CRegistryKey& key) const;

    bool IsOpen() const { return m_open; }
    bool IsReadOnly() const { return m_readOnly; }
    ERegistryHive Hive() const { return m_hive; }
    // The key's path below its hive: its keys' names as they were first
    // spelled, joined by backslashes.
    std::string Path() const;

    ERegistryResult SetString(std::string_view name, std::string_view text) const;
    ERegistryResult SetDWord(std::string_view name, std::uint32_t number) const;
    ERegistryResult SetValue(std::string_view name, const CRegistryValue& value) const;

    ERegistryResult GetValue(std::string_view name, CRegistryValue& value) const;
    // UnsupportedType when the value has the other type.
    ERegistryResult GetString(std::string_view name, std::string& text) const;
    ERegistryResult GetDWord(std::string_view name, std::uint32_t& number) const;

    ERegistryResult DeleteValue(std::string_view name) const;
    // Deletes a sub-key with its values; AccessDenied when it has sub-keys.
    ERegistryResult DeleteSubKey(std::string_view path) const;
    // Deletes a sub-key with everything below it.
    ERegistryResult DeleteTree(std::string_view path) const;

    ERegistryResult GetValueCount(std::uint32_t& count) const;
    ERegistryResult EnumValue(std::uint32_t index, std::string& name, CRegistryValue& value) const;
    ERegistryResult GetSubKeyCount(std::uint32_t& count) const;
    ERegistryResult EnumSubKey(std::uint32_t index, std::string& name) const;

private:
    // An open key.
    CRegistryKey(ERegistryHive hive, std::vector<std::string> path, bool readOnly);

    ERegistryResult CheckChange() const;
    ERegistryResult Modify(const std::function<ERegistryResult(CRegistryHive::CKey&, bool&)>& change) const;
    ERegistryResult Snapshot(std::shared_ptr<const CRegistryHive>& hive,
                             const CRegistryHive::CKey*& key) const;

    ERegistryHive m_hive = ERegistryHive::CurrentUser;
    std::vector<std::string> m_path;
    bool m_readOnly = true;
    bool m_open = false;
};
