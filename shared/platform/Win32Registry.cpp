#include "shared/platform/Win32Registry.h"

#include "compat/registry/RegistryTypes.h"
#include "compat/registry/RegistryValue.h"
#include "shared/platform/PrivateProfile.h"
#include "shared/platform/Win32RegistryError.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr const char* kFile = "Win32Registry";
// What the enumeration of a value can hold: names and string data of up to 1,023 characters.
constexpr std::size_t kMaxEnumText = 1023;

const char* OrEmpty(const char* text)
{
    return text ? text : "";
}

bool IsGiven(const char* text)
{
    return text && *text;
}

std::string TextOf(const CText& text)
{
    return text.IsEmpty() ? std::string() : std::string(text.GetText());
}

// The text a value gives when read as a product setting.
std::string ValueAsText(const CRegistryValue& value)
{
    if (value.Type() == ERegistryType::DWord)
    {
        return std::to_string(value.Number());
    }
    return value.Text();
}
} // namespace

std::optional<CRegistryKey> CWin32Registry::OpenProductKey(const std::string& path, EKeyAccess access) const
{
    const bool readOnly = m_readOnly.load();
    CRegistryKey key;
    ERegistryResult result = ERegistryResult::FileNotFound;
    if (access == EKeyAccess::WriteCreate && !readOnly)
    {
        result = CRegistryKey::Create(ProductHive(), path, key);
    }
    else
    {
        result = CRegistryKey::Open(ProductHive(), path, access == EKeyAccess::Read || readOnly, key);
    }
    if (result != ERegistryResult::Success)
    {
        return std::nullopt;
    }
    return key;
}

bool CWin32Registry::IsFileMode() const
{
    return m_company.IsEmpty();
}

ERegistryHive CWin32Registry::ProductHive() const
{
    return m_thisUser.load() ? ERegistryHive::CurrentUser : ERegistryHive::LocalMachine;
}

void CWin32Registry::GotoProduct(bool thisUser, const char* company, const char* product, bool readOnly)
{
    try
    {
        m_thisUser.store(thisUser);
        m_company = company;
        m_product = product;
        m_readOnly.store(readOnly);
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32RegistryError>(
            kFile, __LINE__,
            FormatText("Tried to jump to company %s, product %s in method GotoProduct()", OrEmpty(company),
                       OrEmpty(product))
                .c_str());
    }
}

std::optional<CRegistryKey> CWin32Registry::GetProductRegistryKey(EKeyAccess access)
{
    try
    {
        // "Software" is spelled as the location paths spell it: a hive keeps a key's first spelling.
        return OpenProductKey("Software\\" + TextOf(m_company) + "\\" + TextOf(m_product), access);
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32RegistryError>(
            kFile, __LINE__, "Tried to open the product registry key in method GetProductRegistryKey()");
    }
}

std::optional<CRegistryKey> CWin32Registry::GetSectionKey(const char* section, EKeyAccess access)
{
    try
    {
        std::string path = "Software\\" + TextOf(m_company) + "\\" + TextOf(m_product);
        if (IsGiven(section))
        {
            path += "\\";
            path += section;
        }
        return OpenProductKey(path, access);
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32RegistryError>(
            kFile, __LINE__, "Tried to open a section key inside the product in method GetSectionKey()");
    }
}

bool CWin32Registry::SetProperty(const char* section, const char* name, const char* value)
{
    try
    {
        if (IsFileMode())
        {
            return CPrivateProfile::WriteString(section, name, value, TextOf(m_product).c_str());
        }
        if (!name)
        {
            if (!IsGiven(section))
            {
                return false;
            }
            std::optional<CRegistryKey> product = GetProductRegistryKey(EKeyAccess::Write);
            return product && product->DeleteSubKey(section) == ERegistryResult::Success;
        }
        if (!value)
        {
            std::optional<CRegistryKey> key = GetSectionKey(section, EKeyAccess::Write);
            return key && key->DeleteValue(name) == ERegistryResult::Success;
        }
        std::optional<CRegistryKey> key = GetSectionKey(section, EKeyAccess::WriteCreate);
        return key && key->SetString(name, value) == ERegistryResult::Success;
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32RegistryError>(
            kFile, __LINE__,
            FormatText("Tried to update property %s in section %s in method SetProperty()", OrEmpty(name),
                       OrEmpty(section))
                .c_str());
    }
}

CText CWin32Registry::ReadSectionValue(const char* section, const char* name, bool& found)
{
    found = false;
    CText result;
    if (!name)
    {
        return result;
    }
    // Reading never creates keys: a missing key reads as empty either way, and a reader must not
    // need the right to change the hive.
    std::optional<CRegistryKey> key = GetSectionKey(section, EKeyAccess::Read);
    CRegistryValue value;
    if (key && key->GetValue(name, value) == ERegistryResult::Success)
    {
        result.SetText(ValueAsText(value).c_str());
        found = true;
    }
    return result;
}

CText CWin32Registry::GetProperty(const char* section, const char* name)
{
    // A missing value reads as empty.
    CText value;
    GetProperty(section, name, value);
    return value;
}

bool CWin32Registry::GetProperty(const char* section, const char* name, IText& value)
{
    try
    {
        if (IsFileMode())
        {
            value.SetText(CPrivateProfile::GetString(section, name, "", TextOf(m_product).c_str()).c_str());
            return true;
        }
        bool found = false;
        CText read = ReadSectionValue(section, name, found);
        if (found)
        {
            value.SetText(read.GetText());
        }
        return found;
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32RegistryError>(
            kFile, __LINE__,
            FormatText("Tried to lookup a property %s in section %s in method GetProperty()", OrEmpty(name),
                       OrEmpty(section))
                .c_str());
    }
}

std::optional<CRegistryKey> CWin32Registry::GetRegKeyHandle(const char* path, bool allAccess, bool create)
{
    try
    {
        if (!path)
        {
            return std::nullopt;
        }
        std::vector<std::string> names;
        const std::string whole = path;
        std::size_t start = 0;
        while (start <= whole.size())
        {
            std::size_t end = whole.find('\\', start);
            if (end == std::string::npos)
            {
                end = whole.size();
            }
            if (end > start)
            {
                names.push_back(whole.substr(start, end - start));
            }
            start = end + 1;
        }
        ERegistryHive hive = ERegistryHive::CurrentUser;
        if (names.empty() || !RegistryHiveFromName(names.front().c_str(), hive))
        {
            return std::nullopt;
        }
        std::string below;
        for (std::size_t i = 1; i < names.size(); ++i)
        {
            below += (i > 1 ? "\\" : "") + names[i];
        }
        CRegistryKey key;
        if (CRegistryKey::Open(hive, below, !allAccess, key) == ERegistryResult::Success)
        {
            return key;
        }
        if (create && CRegistryKey::Create(hive, below, key) == ERegistryResult::Success)
        {
            return key;
        }
        return std::nullopt;
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32RegistryError>(
            kFile, __LINE__,
            FormatText("Attempted to get the reg key handle for location \"%s\" on a Win32 system",
                       OrEmpty(path))
                .c_str());
    }
}

void CWin32Registry::SetLocation(const char* path, bool validate, bool create)
{
    try
    {
        m_location = path;
        if (validate && !GetRegKeyHandle(path, false, create))
        {
            throw NewError<CWin32RegistryError>(nullptr, kFile, __LINE__,
                                                "Unable to validate reg path \"%s\"", OrEmpty(path));
        }
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32RegistryError>(
            kFile, __LINE__,
            FormatText("Attempted to set a Win32 registry location %s", OrEmpty(path)).c_str());
    }
}

bool CWin32Registry::SetLocationValue(const char* name, const char* value, bool create, std::int32_t type)
{
    try
    {
        const std::string location = TextOf(m_location);
        if (!name || location.empty())
        {
            return false;
        }
        if (value && type != kSetString && type != kSetNumber)
        {
            return false;
        }
        std::optional<CRegistryKey> key = GetRegKeyHandle(location.c_str(), true, create);
        if (!key)
        {
            return false;
        }
        ERegistryResult result = ERegistryResult::Success;
        if (!value)
        {
            result = key->DeleteValue(name);
        }
        else if (type == kSetString)
        {
            result = key->SetString(name, value);
        }
        else
        {
            // Read as the C runtime's atoi does on this platform: the long value's low 32 bits.
            result = key->SetDWord(name, static_cast<std::uint32_t>(std::strtol(value, nullptr, 10)));
        }
        return result == ERegistryResult::Success;
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32RegistryError>(
            kFile, __LINE__,
            FormatText("Attempted to set property \"%s\" to value \"%s\"", OrEmpty(name), OrEmpty(value))
                .c_str());
    }
}

CText CWin32Registry::GetLocationValue(const char* name, std::int32_t* type)
{
    try
    {
        CText result;
        const std::string location = TextOf(m_location);
        if (!name || location.empty())
        {
            return result;
        }
        std::optional<CRegistryKey> key = GetRegKeyHandle(location.c_str(), false, false);
        CRegistryValue value;
        if (!key || key->GetValue(name, value) != ERegistryResult::Success)
        {
            return result;
        }
        if (value.Type() == ERegistryType::String)
        {
            result.Format("%s", value.Text().c_str());
            if (type)
            {
                *type = kGotString;
            }
        }
        else if (value.Type() == ERegistryType::DWord)
        {
            result.Format("%u", value.Number());
            if (type)
            {
                *type = kGotNumber;
            }
        }
        return result;
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32RegistryError>(
            kFile, __LINE__,
            FormatText("Attempted to get property \"%s\" on a Win32 system", OrEmpty(name)).c_str());
    }
}

bool CWin32Registry::GetProperty(const char* name, IText& value)
{
    try
    {
        CText read = GetLocationValue(name, nullptr);
        value.SetText(read.GetText());
        return !read.IsEmpty();
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(kFile, __LINE__, "Error in method CWin32Registry::GetProperty()",
                                       EComText::Append, EUnknownText::Short);
    }
}

void CWin32Registry::CreatePath(IText& path, bool thisUser, const char* company, const char* product,
                                const char* subsection)
{
    try
    {
        const char* root = thisUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
        if (!IsGiven(company))
        {
            path.Format("%s\\Software", root);
        }
        else if (!IsGiven(product))
        {
            path.Format("%s\\Software\\%s", root, company);
        }
        else if (!IsGiven(subsection))
        {
            path.Format("%s\\Software\\%s\\%s", root, company, product);
        }
        else
        {
            path.Format("%s\\Software\\%s\\%s\\%s", root, company, product, subsection);
        }
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32RegistryError>(
            kFile, __LINE__,
            FormatText("Attempted to create a win32 registry path with user \"%s\", company \"%s\", product "
                       "\"%s\", subsection \"%s\"",
                       thisUser ? "this user" : "all users", IsGiven(company) ? company : "<no company>",
                       IsGiven(product) ? product : "<no product>",
                       IsGiven(subsection) ? subsection : "<no subsection>")
                .c_str());
    }
}

std::uint32_t CWin32Registry::SetupSubkeyEnumeration(bool thisUser, const char* company, const char* product,
                                                     const char* subsection)
{
    try
    {
        CText path;
        CreatePath(path, thisUser, company, product, subsection);
        return SetupSubkeyEnumeration(path.GetText());
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32RegistryError>(
            kFile, __LINE__,
            FormatText(
                "Attempted to setup for subkey enumeration for \"%s\", company \"%s\", product \"%s\", and "
                "subsection \"%s\"",
                thisUser ? "this user" : "all users", OrEmpty(company), OrEmpty(product), OrEmpty(subsection))
                .c_str());
    }
}

std::uint32_t CWin32Registry::SetupSubkeyEnumeration(const char* path)
{
    try
    {
        std::optional<CRegistryKey> key = GetRegKeyHandle(path, false, false);
        if (!key)
        {
            throw NewError<CWin32RegistryError>(nullptr, kFile, __LINE__,
                                                "Location path \"%s\" does not exist in the Win32 registry",
                                                OrEmpty(path));
        }
        m_location = path;
        std::uint32_t count = 0;
        const ERegistryResult result = key->GetValueCount(count);
        if (result != ERegistryResult::Success)
        {
            throw NewError<CWin32RegistryError>(nullptr, kFile, __LINE__,
                                                "Unable to get key info for location \"%s\", error code %d",
                                                OrEmpty(path), static_cast<int>(result));
        }
        return count;
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32RegistryError>(
            kFile, __LINE__,
            FormatText("Attempted to setup for subkey enumeration for registry key \"%s\"", OrEmpty(path))
                .c_str());
    }
}

void CWin32Registry::GetSubkey(std::uint32_t index, IText& name, IText& value)
{
    try
    {
        const std::string location = TextOf(m_location);
        std::optional<CRegistryKey> key;
        if (!location.empty())
        {
            key = GetRegKeyHandle(location.c_str(), false, false);
        }
        if (!key)
        {
            throw NewError<CWin32RegistryError>(nullptr, kFile, __LINE__,
                                                "Location path \"%s\" does not exist in the Win32 registry",
                                                location.empty() ? "empty location" : location.c_str());
        }
        std::string valueName;
        CRegistryValue data;
        const ERegistryResult result = key->EnumValue(index, valueName, data);
        if (result != ERegistryResult::Success || valueName.size() > kMaxEnumText ||
            (data.Type() == ERegistryType::String && data.Text().size() > kMaxEnumText))
        {
            throw NewError<CWin32RegistryError>(nullptr, kFile, __LINE__,
                                                "Unable to enum the sub key for index %u", index);
        }
        name.Format("%s", valueName.c_str());
        if (data.Type() == ERegistryType::String)
        {
            value.Format("%s", data.Text().c_str());
        }
        else if (data.Type() == ERegistryType::DWord)
        {
            value.Format("%d", static_cast<std::int32_t>(data.Number()));
        }
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32RegistryError>(
            kFile, __LINE__, FormatText("Attempted to get subkey at index %u", index).c_str());
    }
}
