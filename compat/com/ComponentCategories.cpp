#include "compat/com/ComponentCategories.h"

#include "compat/com/Bstr.h"
#include "compat/com/ClassRegistry.h"
#include "compat/com/ComApi.h"
#include "compat/com/ComEnum.h"
#include "compat/registry/RegistryStore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

namespace
{
using CKey = CRegistryHive::CKey;
using CGuidEnum = CComEnum<IEnumGUID, GUID>;
using CCategoryEnum = CComEnum<IEnumCATEGORYINFO, CATEGORYINFO>;

constexpr ULONG kAll = static_cast<ULONG>(-1);

std::string Text(REFGUID guid)
{
    return GuidToString(guid, EGuidFormat::BracedLower);
}

std::string LocaleName(LCID locale)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(locale));
    return buffer;
}

// The GUIDs named by the sub-keys of a key; names that are no GUID are skipped.
std::vector<GUID> GuidsBelow(const CKey* key)
{
    std::vector<GUID> guids;
    for (std::size_t i = 0; key != nullptr && i < key->SubKeyCount(); ++i)
    {
        GUID guid{};
        if (GuidFromString(key->SubKeyAt(i)->Name(), guid))
        {
            guids.push_back(guid);
        }
    }
    return guids;
}

const CKey* ClassKey(const CRegistryHive& hive, REFCLSID clsid)
{
    return hive.Find({"CLSID", Text(clsid)});
}

bool Contains(const CATID* list, ULONG count, REFGUID guid)
{
    for (ULONG i = 0; i < count; ++i)
    {
        if (list[i] == guid)
        {
            return true;
        }
    }
    return false;
}

bool Matches(const CKey* classKey, ULONG implementedCount, const CATID* implemented, ULONG requiredCount,
             const CATID* required)
{
    if (implementedCount != kAll)
    {
        bool any = false;
        for (const GUID& guid :
             GuidsBelow(classKey != nullptr ? classKey->FindSubKey("Implemented Categories") : nullptr))
        {
            any = any || Contains(implemented, implementedCount, guid);
        }
        if (!any)
        {
            return false;
        }
    }
    if (requiredCount != kAll)
    {
        for (const GUID& guid :
             GuidsBelow(classKey != nullptr ? classKey->FindSubKey("Required Categories") : nullptr))
        {
            if (!Contains(required, requiredCount, guid))
            {
                return false;
            }
        }
    }
    return true;
}

// Applies a change to the class hive; running out of memory on the way gives E_OUTOFMEMORY.
template <class FChange> HRESULT UpdateClasses(const FChange& change)
{
    try
    {
        return CClassRegistry::ToHResult(CRegistryStore::Update(ERegistryHive::ClassesRoot, change));
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
}

HRESULT CheckLists(ULONG implementedCount, const CATID* implemented, ULONG requiredCount,
                   const CATID* required)
{
    if (implementedCount == 0 || (implementedCount != kAll && implemented == nullptr) ||
        (requiredCount != kAll && requiredCount != 0 && required == nullptr))
    {
        return E_INVALIDARG;
    }
    return S_OK;
}

// Adds or removes category keys below CLSID\{clsid}\<listName>.
HRESULT ChangeClassCategories(REFCLSID clsid, const char* listName, ULONG count, const CATID* categories,
                              bool add)
{
    if (count > 0 && categories == nullptr)
    {
        return E_INVALIDARG;
    }
    auto change = [&](CRegistryHive& hive, bool& changed)
    {
        if (add)
        {
            CKey& list = hive.FindOrCreate({"CLSID", Text(clsid), listName});
            for (ULONG i = 0; i < count; ++i)
            {
                list.FindOrAddSubKey(Text(categories[i]));
            }
            changed = true;
            return ERegistryResult::Success;
        }
        CKey* classKey = hive.Find({"CLSID", Text(clsid)});
        CKey* list = classKey != nullptr ? classKey->FindSubKey(listName) : nullptr;
        if (list == nullptr)
        {
            return ERegistryResult::Success;
        }
        for (ULONG i = 0; i < count; ++i)
        {
            changed = list->DeleteSubKey(Text(categories[i])) || changed;
        }
        if (list->SubKeyCount() == 0 && list->Values().empty())
        {
            classKey->DeleteSubKey(listName);
            changed = true;
        }
        return ERegistryResult::Success;
    };
    return UpdateClasses(change);
}

HRESULT EnumClassCategories(REFCLSID clsid, const char* listName, IEnumCATID** categories)
{
    if (categories == nullptr)
    {
        return E_POINTER;
    }
    *categories = nullptr;
    std::shared_ptr<const CRegistryHive> hive;
    HRESULT hr = CClassRegistry::Snapshot(hive);
    if (FAILED(hr))
    {
        return hr;
    }
    const CKey* classKey = ClassKey(*hive, clsid);
    if (classKey == nullptr)
    {
        return REGDB_E_CLASSNOTREG;
    }
    try
    {
        return CGuidEnum::Create(GuidsBelow(classKey->FindSubKey(listName)), categories);
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
}

// The description for a locale: the value named by the locale, else the
// first description of the category.
bool Description(const CKey& category, LCID locale, std::string& text)
{
    const CRegistryHive::SValue* value = category.FindValue(LocaleName(locale));
    if (value == nullptr)
    {
        for (const CRegistryHive::SValue& candidate : category.Values())
        {
            if (!candidate.name.empty() && candidate.value.Type() == ERegistryType::String)
            {
                value = &candidate;
                break;
            }
        }
    }
    if (value == nullptr || value->value.Type() != ERegistryType::String)
    {
        return false;
    }
    text = value->value.Text();
    return true;
}
} // namespace

CComponentCategories& CComponentCategories::Instance()
{
    static CComponentCategories* manager = new CComponentCategories;
    return *manager;
}

HRESULT CComponentCategories::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
    {
        return E_POINTER;
    }
    *object = nullptr;
    if (iid == IUnknown::Iid || iid == ICatRegister::Iid)
    {
        *object = static_cast<ICatRegister*>(this);
        return S_OK;
    }
    if (iid == ICatInformation::Iid)
    {
        *object = static_cast<ICatInformation*>(this);
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT CComponentCategories::RegisterCategories(ULONG count, const CATEGORYINFO* categories)
{
    if (count > 0 && categories == nullptr)
    {
        return E_INVALIDARG;
    }
    auto change = [&](CRegistryHive& hive, bool& changed)
    {
        for (ULONG i = 0; i < count; ++i)
        {
            const CATEGORYINFO& info = categories[i];
            std::size_t length = 0;
            while (length < std::size(info.szDescription) && info.szDescription[length] != 0)
            {
                ++length;
            }
            CKey& key = hive.FindOrCreate({"Component Categories", Text(info.catid)});
            key.SetValue(LocaleName(info.lcid), CRegistryValue::String(Utf16ToUtf8(
                                                    std::u16string_view(info.szDescription, length))));
        }
        changed = count > 0;
        return ERegistryResult::Success;
    };
    return UpdateClasses(change);
}

HRESULT CComponentCategories::UnRegisterCategories(ULONG count, const CATID* categories)
{
    if (count > 0 && categories == nullptr)
    {
        return E_INVALIDARG;
    }
    auto change = [&](CRegistryHive& hive, bool& changed)
    {
        if (CKey* all = hive.Find({"Component Categories"}))
        {
            for (ULONG i = 0; i < count; ++i)
            {
                changed = all->DeleteSubKey(Text(categories[i])) || changed;
            }
        }
        return ERegistryResult::Success;
    };
    return UpdateClasses(change);
}

HRESULT CComponentCategories::RegisterClassImplCategories(REFCLSID clsid, ULONG count,
                                                          const CATID* categories)
{
    return ChangeClassCategories(clsid, "Implemented Categories", count, categories, true);
}

HRESULT CComponentCategories::UnRegisterClassImplCategories(REFCLSID clsid, ULONG count,
                                                            const CATID* categories)
{
    return ChangeClassCategories(clsid, "Implemented Categories", count, categories, false);
}

HRESULT CComponentCategories::RegisterClassReqCategories(REFCLSID clsid, ULONG count, const CATID* categories)
{
    return ChangeClassCategories(clsid, "Required Categories", count, categories, true);
}

HRESULT CComponentCategories::UnRegisterClassReqCategories(REFCLSID clsid, ULONG count,
                                                           const CATID* categories)
{
    return ChangeClassCategories(clsid, "Required Categories", count, categories, false);
}

HRESULT CComponentCategories::EnumCategories(LCID locale, IEnumCATEGORYINFO** categories)
{
    if (categories == nullptr)
    {
        return E_POINTER;
    }
    *categories = nullptr;
    std::shared_ptr<const CRegistryHive> hive;
    HRESULT hr = CClassRegistry::Snapshot(hive);
    if (FAILED(hr))
    {
        return hr;
    }
    try
    {
        std::vector<CATEGORYINFO> infos;
        const CKey* all = hive->Find({"Component Categories"});
        for (std::size_t i = 0; all != nullptr && i < all->SubKeyCount(); ++i)
        {
            const CKey* key = all->SubKeyAt(i);
            CATEGORYINFO info{};
            if (!GuidFromString(key->Name(), info.catid))
            {
                continue;
            }
            info.lcid = locale;
            std::string text;
            if (Description(*key, locale, text))
            {
                std::u16string wide = Utf8ToUtf16(text);
                std::size_t length = std::min(wide.size(), std::size(info.szDescription) - 1);
                std::memcpy(info.szDescription, wide.data(), length * sizeof(OLECHAR));
            }
            infos.push_back(info);
        }
        return CCategoryEnum::Create(std::move(infos), categories);
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
}

HRESULT CComponentCategories::GetCategoryDesc(REFCATID category, LCID locale, LPOLESTR* description)
{
    if (description == nullptr)
    {
        return E_POINTER;
    }
    *description = nullptr;
    std::shared_ptr<const CRegistryHive> hive;
    HRESULT hr = CClassRegistry::Snapshot(hive);
    if (FAILED(hr))
    {
        return hr;
    }
    const CKey* key = hive->Find({"Component Categories", Text(category)});
    if (key == nullptr)
    {
        return CAT_E_CATIDNOEXIST;
    }
    std::string text;
    if (!Description(*key, locale, text))
    {
        return CAT_E_NODESCRIPTION;
    }
    return CClassRegistry::ToTaskMemory(text, description);
}

HRESULT CComponentCategories::EnumClassesOfCategories(ULONG implementedCount, const CATID* implemented,
                                                      ULONG requiredCount, const CATID* required,
                                                      IEnumCLSID** classes)
{
    if (classes == nullptr)
    {
        return E_POINTER;
    }
    *classes = nullptr;
    HRESULT hr = CheckLists(implementedCount, implemented, requiredCount, required);
    if (FAILED(hr))
    {
        return hr;
    }
    std::shared_ptr<const CRegistryHive> hive;
    hr = CClassRegistry::Snapshot(hive);
    if (FAILED(hr))
    {
        return hr;
    }
    try
    {
        std::vector<GUID> found;
        const CKey* all = hive->Find({"CLSID"});
        for (std::size_t i = 0; all != nullptr && i < all->SubKeyCount(); ++i)
        {
            const CKey* classKey = all->SubKeyAt(i);
            GUID clsid{};
            if (GuidFromString(classKey->Name(), clsid) &&
                Matches(classKey, implementedCount, implemented, requiredCount, required))
            {
                found.push_back(clsid);
            }
        }
        return CGuidEnum::Create(std::move(found), classes);
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
}

HRESULT CComponentCategories::IsClassOfCategories(REFCLSID clsid, ULONG implementedCount,
                                                  const CATID* implemented, ULONG requiredCount,
                                                  const CATID* required)
{
    HRESULT hr = CheckLists(implementedCount, implemented, requiredCount, required);
    if (FAILED(hr))
    {
        return hr;
    }
    std::shared_ptr<const CRegistryHive> hive;
    hr = CClassRegistry::Snapshot(hive);
    if (FAILED(hr))
    {
        return hr;
    }
    const CKey* classKey = ClassKey(*hive, clsid);
    if (classKey == nullptr)
    {
        return REGDB_E_CLASSNOTREG;
    }
    return Matches(classKey, implementedCount, implemented, requiredCount, required) ? S_OK : S_FALSE;
}

HRESULT CComponentCategories::EnumImplCategoriesOfClass(REFCLSID clsid, IEnumCATID** categories)
{
    return EnumClassCategories(clsid, "Implemented Categories", categories);
}

HRESULT CComponentCategories::EnumReqCategoriesOfClass(REFCLSID clsid, IEnumCATID** categories)
{
    return EnumClassCategories(clsid, "Required Categories", categories);
}
