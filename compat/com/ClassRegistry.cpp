#include "compat/com/ClassRegistry.h"

#include "compat/com/Bstr.h"
#include "compat/com/ComApi.h"
#include "compat/registry/RegistryStore.h"

#include <climits>
#include <cstring>

namespace
{
using CKey = CRegistryHive::CKey;

void SetDefault(CKey& key, const std::string& text)
{
    key.SetValue("", CRegistryValue::String(text));
}

CKey& Child(CKey& key, const char* name)
{
    return key.FindOrAddSubKey(name);
}

bool IsVersionSuffix(std::string_view text)
{
    if (text.empty())
    {
        return false;
    }
    for (char c : text)
    {
        if (c < '0' || c > '9')
        {
            return false;
        }
    }
    return true;
}

// "VXModel.Model.2" -> "VXModel.Model"; a ProgID without a version number is
// its own version-independent ProgID.
std::string VersionIndependent(const std::string& progId)
{
    std::size_t dot = progId.find_last_of('.');
    if (dot == std::string::npos || !IsVersionSuffix(std::string_view(progId).substr(dot + 1)))
    {
        return progId;
    }
    return progId.substr(0, dot);
}

// "VXModel.Model.2" -> "Model Class".
std::string DescriptionOf(const CComClassInfo& info)
{
    if (info.description != nullptr)
    {
        return info.description;
    }
    if (info.progId == nullptr)
    {
        return std::string();
    }
    std::string name = VersionIndependent(info.progId);
    std::size_t dot = name.find('.');
    return (dot == std::string::npos ? name : name.substr(dot + 1)) + " Class";
}

// Removes a ProgID key's CLSID and CurVer keys, and the ProgID key itself
// unless keys of other origin remain under it.
void RemoveProgId(CKey& root, const std::string& progId)
{
    std::vector<std::string> names = CClassRegistry::Split(progId);
    if (names.size() != 1)
    {
        return;
    }
    CKey* key = root.FindSubKey(progId);
    if (key == nullptr)
    {
        return;
    }
    key->DeleteSubKey("CLSID");
    key->DeleteSubKey("CurVer");
    if (key->SubKeyCount() == 0)
    {
        root.DeleteSubKey(progId);
    }
}

bool IsValidKeyName(const char* name)
{
    std::vector<std::string> names;
    return name != nullptr && CRegistryHive::SplitPath(name, names) == ERegistryResult::Success &&
           names.size() == 1;
}
} // namespace

HRESULT CClassRegistry::ToHResult(ERegistryResult result)
{
    return result == ERegistryResult::Success ? S_OK : HRESULT_FROM_WIN32(static_cast<std::uint32_t>(result));
}

HRESULT CClassRegistry::Snapshot(std::shared_ptr<const CRegistryHive>& hive)
{
    ERegistryResult result = CRegistryStore::Read(ERegistryHive::ClassesRoot, hive);
    return result == ERegistryResult::Success ? S_OK : REGDB_E_READREGDB;
}

std::vector<std::string> CClassRegistry::Split(std::string_view path)
{
    std::vector<std::string> names;
    if (CRegistryHive::SplitPath(path, names) != ERegistryResult::Success)
    {
        names.clear();
    }
    return names;
}

HRESULT CClassRegistry::ToTaskMemory(const std::string& text, LPOLESTR* copy)
{
    std::u16string wide = Utf8ToUtf16(text);
    auto* block = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
    if (block == nullptr)
    {
        return E_OUTOFMEMORY;
    }
    std::memcpy(block, wide.c_str(), (wide.size() + 1) * sizeof(OLECHAR));
    *copy = block;
    return S_OK;
}

bool CClassRegistry::DefaultValue(const CRegistryHive& hive, std::string_view path, std::string& value)
{
    std::vector<std::string> names = Split(path);
    const CKey* key = names.empty() ? nullptr : hive.Find(names);
    const CRegistryHive::SValue* found = key != nullptr ? key->FindValue("") : nullptr;
    if (found == nullptr || found->value.Type() != ERegistryType::String)
    {
        return false;
    }
    value = found->value.Text();
    return true;
}

HRESULT CClassRegistry::InprocServer(REFCLSID clsid, std::string& path)
{
    std::shared_ptr<const CRegistryHive> hive;
    HRESULT hr = Snapshot(hive);
    if (FAILED(hr))
    {
        return hr;
    }
    std::string key = "CLSID\\" + GuidToString(clsid) + "\\InprocServer32";
    return DefaultValue(*hive, key, path) ? S_OK : REGDB_E_CLASSNOTREG;
}

HRESULT CClassRegistry::ProgIdOf(REFCLSID clsid, std::string& progId)
{
    std::shared_ptr<const CRegistryHive> hive;
    HRESULT hr = Snapshot(hive);
    if (FAILED(hr))
    {
        return hr;
    }
    std::string key = "CLSID\\" + GuidToString(clsid) + "\\ProgID";
    return DefaultValue(*hive, key, progId) && !progId.empty() ? S_OK : REGDB_E_CLASSNOTREG;
}

HRESULT CClassRegistry::ClassOfProgId(std::string_view progId, CLSID& clsid)
{
    if (Split(progId).size() != 1)
    {
        return CO_E_CLASSSTRING;
    }
    std::shared_ptr<const CRegistryHive> hive;
    HRESULT hr = Snapshot(hive);
    if (FAILED(hr))
    {
        return hr;
    }
    std::string text;
    if (!DefaultValue(*hive, std::string(progId) + "\\CLSID", text) || !GuidFromString(text, clsid))
    {
        return CO_E_CLASSSTRING;
    }
    return S_OK;
}

HRESULT CClassRegistry::RegisterClass(const CComClassInfo& info, const char* modulePath)
{
    if (info.clsid == nullptr || modulePath == nullptr || modulePath[0] != '/' ||
        (info.progId != nullptr && !IsValidKeyName(info.progId)))
    {
        return E_INVALIDARG;
    }
    if (std::strlen(modulePath) >= PATH_MAX)
    {
        return STRSAFE_E_INSUFFICIENT_BUFFER;
    }
    const std::string clsidText = GuidToString(*info.clsid, EGuidFormat::BracedLower);
    const std::string description = DescriptionOf(info);
    auto change = [&](CRegistryHive& hive, bool& changed)
    {
        CKey& root = hive.Root();
        std::string versionIndependent;
        if (info.progId != nullptr)
        {
            const std::string progId = info.progId;
            versionIndependent = VersionIndependent(progId);
            CKey& versioned = Child(root, info.progId);
            SetDefault(versioned, description);
            SetDefault(Child(versioned, "CLSID"), clsidText);
            if (versionIndependent != progId)
            {
                CKey& independent = root.FindOrAddSubKey(versionIndependent);
                SetDefault(independent, description);
                SetDefault(Child(independent, "CLSID"), clsidText);
                SetDefault(Child(independent, "CurVer"), progId);
            }
        }
        CKey& classes = Child(root, "CLSID");
        // The class's key is replaced whole, so nothing of an older
        // registration survives.
        classes.DeleteSubKey(clsidText);
        CKey& clsidKey = classes.FindOrAddSubKey(clsidText);
        SetDefault(clsidKey, description);
        if (info.progId != nullptr)
        {
            SetDefault(Child(clsidKey, "ProgID"), info.progId);
            SetDefault(Child(clsidKey, "VersionIndependentProgID"), versionIndependent);
        }
        if (info.programmable)
        {
            Child(clsidKey, "Programmable");
        }
        CKey& server = Child(clsidKey, "InprocServer32");
        SetDefault(server, modulePath);
        server.SetValue("ThreadingModel", CRegistryValue::String(
                                              info.threadingModel != nullptr ? info.threadingModel : "Free"));
        if (info.typeLibrary != nullptr)
        {
            SetDefault(Child(clsidKey, "TypeLib"), GuidToString(*info.typeLibrary, EGuidFormat::BracedLower));
        }
        if (info.categoryCount > 0)
        {
            CKey& implemented = Child(clsidKey, "Implemented Categories");
            for (std::size_t i = 0; i < info.categoryCount; ++i)
            {
                implemented.FindOrAddSubKey(GuidToString(info.categories[i], EGuidFormat::BracedLower));
            }
        }
        changed = true;
        return ERegistryResult::Success;
    };
    return ToHResult(CRegistryStore::Update(ERegistryHive::ClassesRoot, change));
}

HRESULT CClassRegistry::UnregisterClass(const CComClassInfo& info)
{
    if (info.clsid == nullptr)
    {
        return E_INVALIDARG;
    }
    const std::string clsidText = GuidToString(*info.clsid, EGuidFormat::BracedLower);
    auto change = [&](CRegistryHive& hive, bool& changed)
    {
        CKey& root = hive.Root();
        if (CKey* classes = root.FindSubKey("CLSID"))
        {
            classes->DeleteSubKey(clsidText);
        }
        if (info.progId != nullptr)
        {
            const std::string progId = info.progId;
            RemoveProgId(root, progId);
            std::string versionIndependent = VersionIndependent(progId);
            if (versionIndependent != progId)
            {
                RemoveProgId(root, versionIndependent);
            }
        }
        changed = true;
        return ERegistryResult::Success;
    };
    return ToHResult(CRegistryStore::Update(ERegistryHive::ClassesRoot, change));
}

HRESULT ComRegisterClass(const CComClassInfo& info, const char* modulePath)
{
    try
    {
        return CClassRegistry::RegisterClass(info, modulePath);
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
}

HRESULT ComUnregisterClass(const CComClassInfo& info)
{
    try
    {
        return CClassRegistry::UnregisterClass(info);
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId)
{
    if (progId == nullptr)
    {
        return E_INVALIDARG;
    }
    *progId = nullptr;
    std::string text;
    HRESULT hr = CClassRegistry::ProgIdOf(clsid, text);
    if (FAILED(hr))
    {
        return hr;
    }
    return CClassRegistry::ToTaskMemory(text, progId);
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid)
{
    if (progId == nullptr || clsid == nullptr)
    {
        return E_INVALIDARG;
    }
    return CClassRegistry::ClassOfProgId(Utf16ToUtf8(progId), *clsid);
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid)
{
    if (text == nullptr || clsid == nullptr)
    {
        return E_INVALIDARG;
    }
    std::string narrow = Utf16ToUtf8(text);
    if (!narrow.empty() && narrow.front() == '{')
    {
        return narrow.size() == 38 && GuidFromString(narrow, *clsid) ? S_OK : CO_E_CLASSSTRING;
    }
    return CClassRegistry::ClassOfProgId(narrow, *clsid);
}

HRESULT IIDFromString(LPCOLESTR text, IID* iid)
{
    if (text == nullptr || iid == nullptr)
    {
        return E_INVALIDARG;
    }
    std::string narrow = Utf16ToUtf8(text);
    return narrow.size() == 38 && narrow.front() == '{' && GuidFromString(narrow, *iid) ? S_OK
                                                                                        : CO_E_IIDSTRING;
}

int StringFromGUID2(REFGUID guid, LPOLESTR text, int size)
{
    if (text == nullptr || size < 39)
    {
        return 0;
    }
    std::string narrow = GuidToString(guid);
    for (std::size_t i = 0; i < narrow.size(); ++i)
    {
        text[i] = static_cast<OLECHAR>(narrow[i]);
    }
    text[narrow.size()] = 0;
    return static_cast<int>(narrow.size()) + 1;
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text)
{
    if (text == nullptr)
    {
        return E_INVALIDARG;
    }
    *text = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(OLECHAR)));
    if (*text == nullptr)
    {
        return E_OUTOFMEMORY;
    }
    StringFromGUID2(clsid, *text, 39);
    return S_OK;
}

HRESULT StringFromIID(REFIID iid, LPOLESTR* text)
{
    return StringFromCLSID(iid, text);
}
