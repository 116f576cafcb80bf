#pragma once

#include "compat/cfb/CfbName.h"
#include "compat/cfb/IStorage.h"
#include "compat/cfb/StorageFlags.h"
#include "compat/com/Bstr.h"
#include "compat/com/ComBstr.h"
#include "compat/com/ComPtr.h"
#include "components/vxmodel/IErrorImpl.h"
#include "components/vxmodel/MethodTrace.h"
#include "components/vxmodel/StoreMethod.h"
#include "components/vxmodel/VXModelErrors.h"

#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <vector>

// The keyed collection of the store: an ordered list of records (a key and a reference to a child),
// found by key (compared exactly) and addressed by position (from 0, in the order of appending).
// ICollection is the collection's interface, IItem the children's, CItem the children's COM class and
// IParent the owner's, which the collection points to without a reference.
//
// A collection class derives from the COM object root, its coclass, ISupportErrorInfo and this
// template, implements Error and may replace the hooks (_doInitialize, _doCreate, _doOpen, _doRemove)
// that say how a new child is set up, created in or opened from the file, and what removing it does.
//
// The compound file compares names without regard to letter case, so a key that differs from a
// present one only in case is refused when a child is created: creating it in the file would replace
// the present child's element.
template <class ICollection, class IItem, class CItem, class IParent>
class IKeyItfCollectionImpl : public IErrorImpl<ICollection>
{
public:
    // One entry of the list: its key and its own reference to the child.
    struct record_type
    {
        record_type(std::u16string_view recordKey, IItem* recordItem) : key(recordKey), item(recordItem)
        {
            CMethodTrace trace(this, u"record_type::initctor [key = \"%s\"]", key.c_str());
        }
        record_type(const record_type& other) : key(other.key), item(other.item)
        {
            CMethodTrace trace(this, u"record_type::initctor [key = \"%s\"]", key.c_str());
        }
        record_type& operator=(const record_type& other)
        {
            CMethodTrace trace(this, u"record_type::assignment [key = \"%s\"]", other.key.c_str());
            key = other.key;
            item = other.item;
            return *this;
        }
        ~record_type() { CMethodTrace trace(this, u"record_type::~dtor [key = \"%s\"]", key.c_str()); }

        std::u16string key;
        CComPtr<IItem> item;
    };

    IKeyItfCollectionImpl() { CMethodTrace trace(this, u"IKeyItfCollectionImpl::ctor"); }

    HRESULT get_RefCount(LONG* count) override
    {
        if (count == nullptr)
        {
            return E_POINTER;
        }
        *count = static_cast<LONG>(this->AddRef()) - 1;
        this->Release();
        return S_OK;
    }

    HRESULT Dump() override
    {
        return CStoreMethod::Run(
            [&]() -> HRESULT
            {
                for (std::size_t position = 0; position < m_items.size(); ++position)
                {
                    CComPtr<IItem> item = m_items[position].item;
                    const HRESULT hr = item->Dump();
                    if (FAILED(hr))
                    {
                        return CStoreMethod::Fail(*this, hr);
                    }
                }
                return S_OK;
            });
    }

    HRESULT put_Parent(IParent* parent) override
    {
        CMethodTrace trace(
            this,
            CMethodTrace::Format(u"IKeyItfCollectionImpl::put_Parent [iparent* = {%x}]", parent).c_str());
        m_pParent = parent;
        return S_OK;
    }

    HRESULT get_Count(LONG* count) override
    {
        CMethodTrace trace(this, u"IKeyItfCollectionImpl::get_Count");
        if (count == nullptr)
        {
            return CStoreMethod::InvalidPointer(trace, u"IKeyItfCollectionImpl::get_Count (pnCount)");
        }
        *count = CountOf();
        trace.LogResult(u"count = %d", static_cast<int>(*count), 1);
        return S_OK;
    }

    HRESULT get_Find(BSTR key, LONG* position) override
    {
        CMethodTrace trace(this, u"IKeyItfCollectionImpl::get_Find [key = \"%s\"]", TextOf(key));
        if (position == nullptr)
        {
            return CStoreMethod::InvalidPointer(trace, u"IKeyItfCollectionImpl::get_Find (pPos)");
        }
        *position = -1;
        const std::u16string_view wanted = TextOf(key);
        for (std::size_t at = 0; at < m_items.size(); ++at)
        {
            if (m_items[at].key == wanted)
            {
                *position = static_cast<LONG>(at);
                trace.LogResult(u"pos = %d", static_cast<int>(at), 1);
                return S_OK;
            }
        }
        trace.WriteLine(u"not found", 1);
        return S_FALSE;
    }

    HRESULT get_KeyAt(LONG position, BSTR* key) override
    {
        CMethodTrace trace(this, u"IKeyItfCollectionImpl::get_KeyAt [pos = %d]", static_cast<int>(position));
        return CStoreMethod::Run(
            [&]() -> HRESULT
            {
                if (key == nullptr)
                {
                    return CStoreMethod::InvalidPointer(trace,
                                                        u"IKeyItfCollectionImpl::get_KeyAt (pbstrKey)");
                }
                *key = nullptr;
                if (!IsPosition(position))
                {
                    return InvalidArgument();
                }
                const std::u16string& text = m_items[static_cast<std::size_t>(position)].key;
                const HRESULT hr = CStoreMethod::Allocate(
                    [&]
                    {
                        *key = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
                        if (*key == nullptr)
                        {
                            throw std::bad_alloc();
                        }
                    });
                if (SUCCEEDED(hr))
                {
                    trace.LogResult(u"key = \"%s\"", text.c_str(), 1);
                }
                return hr;
            });
    }

    HRESULT get_Item(LONG position, IItem** item) override
    {
        CMethodTrace trace(this, u"IKeyItfCollectionImpl::get_Item [pos = %d]", static_cast<int>(position));
        if (item == nullptr)
        {
            return CStoreMethod::Fail(*this, E_POINTER);
        }
        *item = nullptr;
        if (!IsPosition(position))
        {
            return InvalidArgument();
        }
        *item = m_items[static_cast<std::size_t>(position)].item.Get();
        (*item)->AddRef();
        trace.LogResult(u"itype* = {%x}", static_cast<const void*>(*item), 1);
        return S_OK;
    }

    HRESULT get_ItemKey(BSTR key, IItem** item) override
    {
        CMethodTrace trace(this, u"IKeyItfCollectionImpl::get_ItemKey [key = \"%s\"]", TextOf(key));
        if (item == nullptr)
        {
            return CStoreMethod::Fail(*this, E_POINTER);
        }
        *item = nullptr;
        LONG position = -1;
        const HRESULT hr = get_Find(key, &position);
        if (FAILED(hr))
        {
            return CStoreMethod::Fail(*this, hr);
        }
        return hr == S_FALSE ? S_FALSE : get_Item(position, item);
    }

    HRESULT get_Add(BSTR key, IItem** item) override
    {
        CMethodTrace trace(this, u"IKeyItfCollectionImpl::get_Add [key = \"%s\"]", TextOf(key));
        return Load(TextOf(key), vxFileReadWrite, 0, item);
    }

    HRESULT get_Open(BSTR key, eVXFileOpenMode openmode, IItem** item) override
    {
        CMethodTrace trace(this, u"IKeyItfCollectionImpl::get_Open [key = \"%s\"]", TextOf(key));
        return Load(TextOf(key), openmode, 1, item);
    }

    HRESULT Remove(LONG position) override
    {
        CMethodTrace trace(this, u"IKeyItfCollectionImpl::Remove [pos = %d]", static_cast<int>(position));
        return CStoreMethod::Run(
            [&]() -> HRESULT
            {
                if (!IsPosition(position))
                {
                    return InvalidArgument();
                }
                const auto at = m_items.begin() + position;
                CComPtr<IItem> item = at->item;
                const HRESULT hr = _doRemove(item);
                if (FAILED(hr))
                {
                    return CStoreMethod::Fail(*this, hr);
                }
                trace.WriteLine(u"Remove item from collection.", 1);
                Forget(*item);
                m_items.erase(at);
                return S_OK;
            });
    }

    HRESULT RemoveKey(BSTR key) override
    {
        CMethodTrace trace(this, u"IKeyItfCollectionImpl::RemoveKey [key = \"%s\"]", TextOf(key));
        LONG position = -1;
        const HRESULT hr = get_Find(key, &position);
        if (FAILED(hr))
        {
            return CStoreMethod::Fail(*this, hr);
        }
        return hr == S_FALSE ? S_FALSE : Remove(position);
    }

    HRESULT RemoveAll() override
    {
        CMethodTrace trace(this, u"IKeyItfCollectionImpl::RemoveAll");
        for (LONG position = CountOf() - 1; position >= 0; --position)
        {
            const HRESULT hr = Remove(position);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
        }
        return S_OK;
    }

    HRESULT Rename(BSTR oldKey, BSTR newKey) override
    {
        CMethodTrace trace(this, u"IKeyItfCollectionImpl::Rename [oldname = \"%s\"]", TextOf(oldKey));
        return CStoreMethod::Run(
            [&]() -> HRESULT
            {
                LONG position = -1;
                const HRESULT hr = get_Find(oldKey, &position);
                if (FAILED(hr))
                {
                    return CStoreMethod::Fail(*this, hr);
                }
                if (hr == S_FALSE)
                {
                    trace.WriteLine(u"not found", 1);
                    return S_FALSE;
                }
                if (TextOf(newKey)[0] == u'\0')
                {
                    return InvalidArgument();
                }
                m_items[static_cast<std::size_t>(position)].key = TextOf(newKey);
                trace.LogResult(u"newname = \"%s\"", TextOf(newKey), 1);
                return S_OK;
            });
    }

    // Behind Add (bLoad 0: the child is created) and Open (bLoad 1: it is opened). A present key
    // gives its child and S_FALSE, with nothing created or opened.
    virtual HRESULT Load(const OLECHAR* key, eVXFileOpenMode openmode, LONG bLoad, IItem** item)
    {
        CMethodTrace trace(this, u"IKeyItfCollectionImpl::Load [key = \"%s\"]", key);
        return CStoreMethod::Run(
            [&]() -> HRESULT
            {
                // Checked before anything is created, so that a missing out-pointer leaves no child.
                if (item == nullptr)
                {
                    return CStoreMethod::Fail(*this, E_POINTER);
                }
                *item = nullptr;
                LONG position = -1;
                const CComBSTR wanted(key);
                HRESULT hr = get_Find(wanted, &position);
                if (FAILED(hr))
                {
                    return CStoreMethod::Fail(*this, hr);
                }
                if (hr == S_OK)
                {
                    get_Item(position, item);
                    return S_FALSE;
                }
                if (key[0] == u'\0')
                {
                    return InvalidArgument();
                }
                if (bLoad != 1)
                {
                    if (const record_type* twin = CaseTwinOf(key))
                    {
                        trace.LogResult(u"Key differs only in letter case from \"%s\".", twin->key.c_str(),
                                        2);
                        CMethodTrace error(u"ERROR (%d)", static_cast<int>(STG_E_FILEALREADYEXISTS));
                        return this->TranslateError(STG_E_FILEALREADYEXISTS);
                    }
                }
                trace.WriteLine(u"Create item interface pointer.", 1);
                CComPtr<IItem> created;
                hr = CItem::CreateInstance(&created);
                if (FAILED(hr))
                {
                    return CStoreMethod::Fail(*this, hr);
                }
                trace.LogResult(u"Create or open item [bLoad = %d].", static_cast<int>(bLoad), 1);
                hr = bLoad == 1 ? _doOpen(openmode, key, created) : _doCreate(vxFileReadWrite, key, created);
                if (FAILED(hr))
                {
                    Forget(*created);
                    return CStoreMethod::Fail(*this, hr);
                }
                trace.WriteLine(u"Add key/ptr to collection.", 1);
                hr = Append(key, created);
                if (FAILED(hr))
                {
                    return CStoreMethod::Fail(*this, hr);
                }
                trace.WriteLine(u"Return the last item in the collection.", 1);
                if (m_items.size() - 1 > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
                {
                    return CStoreMethod::Fail(vxError64);
                }
                return get_Item(static_cast<LONG>(m_items.size() - 1), item);
            });
    }

    virtual HRESULT _doInitialize(const OLECHAR* key, IItem* item)
    {
        CMethodTrace trace(this, u"IKeyItfCollectionImpl::_doInitialize [key = \"%s\"]", key);
        return S_OK;
    }
    virtual HRESULT _doCreate(eVXFileOpenMode openmode, const OLECHAR* key, IItem* item)
    {
        CMethodTrace trace(this, u"IKeyItfCollectionImpl::_doCreate [key = \"%s\"]", key);
        return _doInitialize(key, item);
    }
    virtual HRESULT _doOpen(eVXFileOpenMode openmode, const OLECHAR* key, IItem* item)
    {
        CMethodTrace trace(this, u"IKeyItfCollectionImpl::_doOpen [key = \"%s\"]", key);
        return _doInitialize(key, item);
    }
    virtual HRESULT _doRemove(IItem* item)
    {
        CMethodTrace trace(this, u"IKeyItfCollectionImpl::_doRemove");
        return S_OK;
    }
    virtual HRESULT Append(const OLECHAR* key, IItem* item)
    {
        m_items.emplace_back(std::u16string_view(key), item);
        return S_OK;
    }

    // Drops every record, last first, and releases its child; nothing in the file changes. What the
    // destruction does, and what a storage does before it loads its children again.
    void ReleaseAll()
    {
        while (!m_items.empty())
        {
            Forget(*m_items.back().item);
            m_items.pop_back();
        }
    }

protected:
    ~IKeyItfCollectionImpl()
    {
        CMethodTrace trace(this, u"IKeyItfCollectionImpl::~dtor");
        ReleaseAll();
        m_pParent = nullptr;
    }

    static const OLECHAR* TextOf(BSTR text) { return text != nullptr ? text : u""; }

    LONG CountOf() const
    {
        return static_cast<LONG>(
            std::min<std::size_t>(m_items.size(), std::numeric_limits<std::int32_t>::max()));
    }
    bool IsPosition(LONG position) const
    {
        return position >= 0 && static_cast<std::size_t>(position) < m_items.size();
    }
    HRESULT InvalidArgument()
    {
        CMethodTrace error(u"ERROR (%d)", static_cast<int>(E_INVALIDARG));
        return this->SetModelError(u"vxErrorInvalidArgument", E_INVALIDARG);
    }

    // The compound-file storage of the owner, for the collections of the file's own storages and
    // streams; E_UNEXPECTED when there is none (a storage whose file was closed or never opened).
    HRESULT ParentStorage(CComPtr<IStorage>& storage)
    {
        storage.Release();
        HRESULT hr = m_pParent != nullptr ? m_pParent->get_Element(&storage) : E_UNEXPECTED;
        if (SUCCEEDED(hr) && storage == nullptr)
        {
            hr = E_UNEXPECTED;
        }
        return hr;
    }

    // The record whose key names the same element of the compound file as `key` without being `key`.
    const record_type* CaseTwinOf(std::u16string_view key) const
    {
        for (const record_type& record : m_items)
        {
            if (record.key != key && CCfbName::Compare(record.key, key) == 0)
            {
                return &record;
            }
        }
        return nullptr;
    }

    // A child that leaves the list forgets this collection's owner, so that one a client still holds
    // never reaches a parent that may be gone.
    static void Forget(IItem& item)
    {
        if constexpr (requires { item.put_Parent(static_cast<IParent*>(nullptr)); })
        {
            item.put_Parent(nullptr);
        }
    }

    std::vector<record_type> m_items;
    IParent* m_pParent = nullptr;
};
