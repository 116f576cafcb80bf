#include "compat/registry/RegistryKey.h"

#include "compat/registry/RegistryStore.h"

#include <new>

namespace
{
// The names of the keys along `names` as they were first spelled.
bool StoredSpelling(const CRegistryHive& hive, std::vector<std::string>& names)
{
    const CRegistryHive::CKey* key = &hive.Root();
    for (std::string& name : names)
    {
        key = key->FindSubKey(name);
        if (key == nullptr)
        {
            return false;
        }
        name = key->Name();
    }
    return true;
}

ERegistryResult JoinPath(const std::vector<std::string>& base, std::string_view path,
                         std::vector<std::string>& out)
{
    std::vector<std::string> names;
    ERegistryResult result = CRegistryHive::SplitPath(path, names);
    if (result != ERegistryResult::Success)
    {
        return result;
    }
    out = base;
    out.insert(out.end(), names.begin(), names.end());
    return ERegistryResult::Success;
}

// The named value, when it has the type asked for (UnsupportedType otherwise).
ERegistryResult GetValueOfType(const CRegistryKey& key, std::string_view name, ERegistryType type,
                               CRegistryValue& value)
{
    const ERegistryResult result = key.GetValue(name, value);
    if (result == ERegistryResult::Success && value.Type() != type)
    {
        return ERegistryResult::UnsupportedType;
    }
    return result;
}
} // namespace

CRegistryKey::CRegistryKey(ERegistryHive hive, std::vector<std::string> path, bool readOnly)
    : m_hive(hive), m_path(std::move(path)), m_readOnly(readOnly), m_open(true)
{
}

ERegistryResult CRegistryKey::Open(ERegistryHive hive, std::string_view path, bool readOnly,
                                   CRegistryKey& key)
{
    return CRegistryKey(hive, {}, true).OpenSubKey(path, readOnly, key);
}

ERegistryResult CRegistryKey::Create(ERegistryHive hive, std::string_view path, CRegistryKey& key)
{
    return CRegistryKey(hive, {}, true).CreateSubKey(path, key);
}

ERegistryResult CRegistryKey::OpenSubKey(std::string_view path, bool readOnly, CRegistryKey& key) const
{
    if (!m_open)
    {
        return ERegistryResult::InvalidHandle;
    }
    std::vector<std::string> names;
    ERegistryResult result = JoinPath(m_path, path, names);
    if (result != ERegistryResult::Success)
    {
        return result;
    }
    std::shared_ptr<const CRegistryHive> hive;
    result = CRegistryStore::Read(m_hive, hive);
    if (result != ERegistryResult::Success)
    {
        return result;
    }
    if (!StoredSpelling(*hive, names))
    {
        return ERegistryResult::FileNotFound;
    }
    if (!readOnly)
    {
        result = CRegistryStore::CheckWritable(m_hive);
        if (result != ERegistryResult::Success)
        {
            return result;
        }
    }
    key = CRegistryKey(m_hive, std::move(names), readOnly);
    return ERegistryResult::Success;
}

ERegistryResult CRegistryKey::CreateSubKey(std::string_view path, CRegistryKey& key) const
{
    if (!m_open)
    {
        return ERegistryResult::InvalidHandle;
    }
    std::vector<std::string> names;
    ERegistryResult result = JoinPath(m_path, path, names);
    if (result != ERegistryResult::Success)
    {
        return result;
    }
    result = CRegistryStore::Update(m_hive,
                                    [&](CRegistryHive& hive, bool& changed)
                                    {
                                        changed = hive.Find(names) == nullptr;
                                        hive.FindOrCreate(names);
                                        StoredSpelling(hive, names);
                                        return ERegistryResult::Success;
                                    });
    if (result != ERegistryResult::Success)
    {
        return result;
    }
    key = CRegistryKey(m_hive, std::move(names), false);
    return ERegistryResult::Success;
}

std::string CRegistryKey::Path() const
{
    std::string path;
    for (const std::string& name : m_path)
    {
        if (!path.empty())
        {
            path += '\\';
        }
        path += name;
    }
    return path;
}

ERegistryResult CRegistryKey::CheckChange() const
{
    if (!m_open)
    {
        return ERegistryResult::InvalidHandle;
    }
    return m_readOnly ? ERegistryResult::AccessDenied : ERegistryResult::Success;
}

ERegistryResult
CRegistryKey::Modify(const std::function<ERegistryResult(CRegistryHive::CKey&, bool&)>& change) const
{
    ERegistryResult result = CheckChange();
    if (result != ERegistryResult::Success)
    {
        return result;
    }
    return CRegistryStore::Update(m_hive,
                                  [&](CRegistryHive& hive, bool& changed)
                                  {
                                      CRegistryHive::CKey* key = hive.Find(m_path);
                                      return key == nullptr ? ERegistryResult::KeyDeleted
                                                            : change(*key, changed);
                                  });
}

ERegistryResult CRegistryKey::Snapshot(std::shared_ptr<const CRegistryHive>& hive,
                                       const CRegistryHive::CKey*& key) const
{
    if (!m_open)
    {
        return ERegistryResult::InvalidHandle;
    }
    ERegistryResult result = CRegistryStore::Read(m_hive, hive);
    if (result != ERegistryResult::Success)
    {
        return result;
    }
    key = hive->Find(m_path);
    return key == nullptr ? ERegistryResult::KeyDeleted : ERegistryResult::Success;
}

ERegistryResult CRegistryKey::SetString(std::string_view name, std::string_view text) const
{
    return SetValue(name, CRegistryValue::String(std::string(text)));
}

ERegistryResult CRegistryKey::SetDWord(std::string_view name, std::uint32_t number) const
{
    return SetValue(name, CRegistryValue::DWord(number));
}

ERegistryResult CRegistryKey::SetValue(std::string_view name, const CRegistryValue& value) const
{
    if (!CRegistryHive::IsValidValueName(name) || value.Type() == ERegistryType::None ||
        !CRegistryHive::IsValidString(value.Text()))
    {
        return ERegistryResult::InvalidParameter;
    }
    return Modify(
        [&](CRegistryHive::CKey& key, bool& changed)
        {
            const CRegistryHive::SValue* existing = key.FindValue(name);
            changed = existing == nullptr || !(existing->value == value);
            if (changed)
            {
                key.SetValue(name, value);
            }
            return ERegistryResult::Success;
        });
}

ERegistryResult CRegistryKey::GetValue(std::string_view name, CRegistryValue& value) const
{
    std::shared_ptr<const CRegistryHive> hive;
    const CRegistryHive::CKey* key = nullptr;
    ERegistryResult result = Snapshot(hive, key);
    if (result != ERegistryResult::Success)
    {
        return result;
    }
    const CRegistryHive::SValue* found = key->FindValue(name);
    if (found == nullptr)
    {
        return ERegistryResult::FileNotFound;
    }
    value = found->value;
    return ERegistryResult::Success;
}

ERegistryResult CRegistryKey::GetString(std::string_view name, std::string& text) const
{
    CRegistryValue value;
    const ERegistryResult result = GetValueOfType(*this, name, ERegistryType::String, value);
    if (result == ERegistryResult::Success)
    {
        text = value.Text();
    }
    return result;
}

ERegistryResult CRegistryKey::GetDWord(std::string_view name, std::uint32_t& number) const
{
    CRegistryValue value;
    const ERegistryResult result = GetValueOfType(*this, name, ERegistryType::DWord, value);
    if (result == ERegistryResult::Success)
    {
        number = value.Number();
    }
    return result;
}

ERegistryResult CRegistryKey::DeleteValue(std::string_view name) const
{
    return Modify(
        [&](CRegistryHive::CKey& key, bool& changed)
        {
            changed = key.DeleteValue(name);
            return changed ? ERegistryResult::Success : ERegistryResult::FileNotFound;
        });
}

ERegistryResult CRegistryKey::DeleteSubKey(std::string_view path) const
{
    std::vector<std::string> names;
    ERegistryResult result = CRegistryHive::SplitPath(path, names);
    if (result != ERegistryResult::Success || names.empty())
    {
        return ERegistryResult::InvalidParameter;
    }
    std::string last = names.back();
    names.pop_back();
    return Modify(
        [&](CRegistryHive::CKey& key, bool& changed)
        {
            CRegistryHive::CKey* parent = &key;
            for (const std::string& name : names)
            {
                parent = parent->FindSubKey(name);
                if (parent == nullptr)
                {
                    return ERegistryResult::FileNotFound;
                }
            }
            CRegistryHive::CKey* target = parent->FindSubKey(last);
            if (target == nullptr)
            {
                return ERegistryResult::FileNotFound;
            }
            if (target->SubKeyCount() > 0)
            {
                return ERegistryResult::AccessDenied;
            }
            changed = parent->DeleteSubKey(last);
            return ERegistryResult::Success;
        });
}

ERegistryResult CRegistryKey::DeleteTree(std::string_view path) const
{
    std::vector<std::string> names;
    ERegistryResult result = CRegistryHive::SplitPath(path, names);
    if (result != ERegistryResult::Success)
    {
        return result;
    }
    return Modify(
        [&](CRegistryHive::CKey& key, bool& changed)
        {
            if (names.empty())
            {
                // Empty path: clear this key's contents but keep the key itself.
                changed = !key.Values().empty() || key.SubKeyCount() > 0;
                while (!key.Values().empty())
                {
                    key.DeleteValue(key.Values().front().name);
                }
                while (key.SubKeyCount() > 0)
                {
                    key.DeleteSubKey(key.SubKeyAt(0)->Name());
                }
                return ERegistryResult::Success;
            }
            CRegistryHive::CKey* parent = &key;
            for (std::size_t i = 0; i + 1 < names.size(); ++i)
            {
                parent = parent->FindSubKey(names[i]);
                if (parent == nullptr)
                {
                    return ERegistryResult::FileNotFound;
                }
            }
            changed = parent->DeleteSubKey(names.back());
            return changed ? ERegistryResult::Success : ERegistryResult::FileNotFound;
        });
}

ERegistryResult CRegistryKey::GetValueCount(std::uint32_t& count) const
{
    std::shared_ptr<const CRegistryHive> hive;
    const CRegistryHive::CKey* key = nullptr;
    ERegistryResult result = Snapshot(hive, key);
    if (result == ERegistryResult::Success)
    {
        count = static_cast<std::uint32_t>(key->Values().size());
    }
    return result;
}

ERegistryResult CRegistryKey::EnumValue(std::uint32_t index, std::string& name, CRegistryValue& value) const
{
    std::shared_ptr<const CRegistryHive> hive;
    const CRegistryHive::CKey* key = nullptr;
    ERegistryResult result = Snapshot(hive, key);
    if (result != ERegistryResult::Success)
    {
        return result;
    }
    if (index >= key->Values().size())
    {
        return ERegistryResult::NoMoreItems;
    }
    name = key->Values()[index].name;
    value = key->Values()[index].value;
    return ERegistryResult::Success;
}

ERegistryResult CRegistryKey::GetSubKeyCount(std::uint32_t& count) const
{
    std::shared_ptr<const CRegistryHive> hive;
    const CRegistryHive::CKey* key = nullptr;
    ERegistryResult result = Snapshot(hive, key);
    if (result == ERegistryResult::Success)
    {
        count = static_cast<std::uint32_t>(key->SubKeyCount());
    }
    return result;
}

ERegistryResult CRegistryKey::EnumSubKey(std::uint32_t index, std::string& name) const
{
    std::shared_ptr<const CRegistryHive> hive;
    const CRegistryHive::CKey* key = nullptr;
    ERegistryResult result = Snapshot(hive, key);
    if (result != ERegistryResult::Success)
    {
        return result;
    }
    const CRegistryHive::CKey* sub = key->SubKeyAt(index);
    if (sub == nullptr)
    {
        return ERegistryResult::NoMoreItems;
    }
    name = sub->Name();
    return ERegistryResult::Success;
}
