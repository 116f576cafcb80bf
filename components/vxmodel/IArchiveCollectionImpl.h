#pragma once

#include "compat/cfb/IStorage.h"
#include "compat/cfb/StorageFlags.h"
#include "compat/com/ComApi.h"
#include "compat/com/ComBstr.h"
#include "components/vxmodel/IArchiveStorage.h"
#include "components/vxmodel/IKeyItfCollectionImpl.h"

#include <string>
#include <type_traits>

// The hooks the two collections of a storage share: a new child gets the storage as its parent and
// its key as its name, and its element (TElement: IStorage or IStream) is created in the storage
// (openmode with STGM_CREATE and STGM_SHARE_EXCLUSIVE) or opened there (openmode with
// STGM_SHARE_EXCLUSIVE). The class names itself in the hooks' trace texts.
template <class ICollection, class IItem, class CItem, class TElement>
class IArchiveCollectionImpl : public IKeyItfCollectionImpl<ICollection, IItem, CItem, IArchiveStorage>
{
public:
    explicit IArchiveCollectionImpl(const OLECHAR* className) : m_className(className) {}

    HRESULT _doInitialize(const OLECHAR* key, IItem* item) override
    {
        CMethodTrace trace(this, ScopeText(u"::_doInitialize [key = \"%s\"]").c_str(), key);
        HRESULT hr = item->put_Parent(this->m_pParent);
        if (SUCCEEDED(hr))
        {
            hr = item->put_Name(CComBSTR(key));
        }
        return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
    }

    HRESULT _doCreate(eVXFileOpenMode openmode, const OLECHAR* key, IItem* item) override
    {
        CMethodTrace trace(this, ScopeText(u"::_doCreate [key = \"%s\"]").c_str(), key);
        return Attach(trace, key, item, static_cast<DWORD>(openmode) | STGM_CREATE | STGM_SHARE_EXCLUSIVE,
                      true);
    }

    HRESULT _doOpen(eVXFileOpenMode openmode, const OLECHAR* key, IItem* item) override
    {
        CMethodTrace trace(this, ScopeText(u"::_doOpen [key = \"%s\"]").c_str(), key);
        return Attach(trace, key, item, static_cast<DWORD>(openmode) | STGM_SHARE_EXCLUSIVE, false);
    }

protected:
    ~IArchiveCollectionImpl() = default;

private:
    std::u16string ScopeText(const OLECHAR* method) const { return m_className + method; }

    HRESULT Attach(CMethodTrace& trace, const OLECHAR* key, IItem* item, DWORD mode, bool create)
    {
        HRESULT hr = _doInitialize(key, item);
        CComPtr<IStorage> parent;
        if (SUCCEEDED(hr))
        {
            hr = this->ParentStorage(parent);
        }
        if (SUCCEEDED(hr) && create)
        {
            hr = CheckNoTwin(trace, *parent, key);
        }
        CComPtr<TElement> element;
        if (SUCCEEDED(hr))
        {
            hr = create ? CreateElement(*parent, key, mode, &element)
                        : OpenElement(*parent, key, mode, &element);
        }
        if (SUCCEEDED(hr))
        {
            hr = item->put_Element(element);
        }
        return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
    }

    // Creating replaces an element of the same name (compared without regard to case, as the file
    // compares names). That is wanted only for an element of this kind spelled exactly as the key: an
    // element of the other kind, or one whose name differs in case, would be lost with all it holds,
    // so those are refused with STG_E_FILEALREADYEXISTS.
    HRESULT CheckNoTwin(CMethodTrace& trace, IStorage& parent, const OLECHAR* key)
    {
        constexpr DWORD kType = std::is_same_v<TElement, IStorage> ? STGTY_STORAGE : STGTY_STREAM;
        CComPtr<IEnumSTATSTG> elements;
        HRESULT hr = parent.EnumElements(0, nullptr, 0, &elements);
        STATSTG stat{};
        while (SUCCEEDED(hr) && elements->Next(1, &stat, nullptr) == S_OK)
        {
            const std::u16string name(stat.pwcsName);
            CoTaskMemFree(stat.pwcsName);
            if (CCfbName::Compare(name, key) == 0 && (name != key || stat.type != kType))
            {
                trace.LogResult(u"The storage already holds an element named \"%s\".", name.c_str(), 2);
                return STG_E_FILEALREADYEXISTS;
            }
        }
        return hr;
    }

    static HRESULT CreateElement(IStorage& parent, const OLECHAR* key, DWORD mode, IStorage** element)
    {
        return parent.CreateStorage(key, mode, 0, 0, element);
    }
    static HRESULT CreateElement(IStorage& parent, const OLECHAR* key, DWORD mode, IStream** element)
    {
        return parent.CreateStream(key, mode, 0, 0, element);
    }
    static HRESULT OpenElement(IStorage& parent, const OLECHAR* key, DWORD mode, IStorage** element)
    {
        return parent.OpenStorage(key, nullptr, mode, nullptr, 0, element);
    }
    static HRESULT OpenElement(IStorage& parent, const OLECHAR* key, DWORD mode, IStream** element)
    {
        return parent.OpenStream(key, nullptr, mode, 0, element);
    }

    std::u16string m_className;
};
