#pragma once

#include "compat/com/ComMap.h"
#include "compat/com/ComObject.h"
#include "compat/com/ComObjectRoot.h"

#include <memory>
#include <vector>

// How an enumerator keeps and hands out its items.
template <class Item> struct SComCopy
{
    static void Keep(Item&) {}
    static void Drop(Item&) {}
};

template <class I> struct SComCopy<I*>
{
    static void Keep(I*& item)
    {
        if (item != nullptr)
        {
            item->AddRef();
        }
    }
    static void Drop(I*& item)
    {
        if (item != nullptr)
        {
            item->Release();
        }
    }
};

// The items an enumerator and its clones share; each item is kept (AddRef'd)
// once here and once more for every caller that receives it.
template <class Item> class CComEnumItems
{
public:
    explicit CComEnumItems(std::vector<Item> items) : m_items(std::move(items))
    {
        for (Item& item : m_items)
        {
            SComCopy<Item>::Keep(item);
        }
    }
    CComEnumItems(const CComEnumItems&) = delete;
    CComEnumItems& operator=(const CComEnumItems&) = delete;
    ~CComEnumItems()
    {
        for (Item& item : m_items)
        {
            SComCopy<Item>::Drop(item);
        }
    }
    const std::vector<Item>& Items() const { return m_items; }

private:
    std::vector<Item> m_items;
};

// An enumerator (IEnumConnections, IEnumGUID, ...) over a snapshot taken when
// it was made: later changes of the source do not show in it.
template <class Base, class Item> class CComEnum : public CComObjectRoot, public Base
{
public:
    using ComMap = CComMap<ComEntry<Base>>;

    // A new enumerator over `items`, handed out with one reference.
    static HRESULT Create(std::vector<Item> items, Base** result)
    {
        if (result == nullptr)
        {
            return E_POINTER;
        }
        *result = nullptr;
        try
        {
            return Make(std::make_shared<CComEnumItems<Item>>(std::move(items)), 0, result);
        }
        catch (...)
        {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT Next(ULONG count, Item* items, ULONG* fetched) override
    {
        if (fetched != nullptr)
        {
            *fetched = 0;
        }
        if (items == nullptr || (count > 1 && fetched == nullptr))
        {
            return E_POINTER;
        }
        std::lock_guard<std::recursive_mutex> guard(this->ObjectLock());
        const std::vector<Item>& all = m_items->Items();
        ULONG done = 0;
        while (done < count && m_position < all.size())
        {
            items[done] = all[m_position++];
            SComCopy<Item>::Keep(items[done]);
            ++done;
        }
        if (fetched != nullptr)
        {
            *fetched = done;
        }
        return done == count ? S_OK : S_FALSE;
    }

    HRESULT Skip(ULONG count) override
    {
        std::lock_guard<std::recursive_mutex> guard(this->ObjectLock());
        std::size_t size = m_items->Items().size();
        bool whole = size - m_position >= count;
        m_position = whole ? m_position + count : size;
        return whole ? S_OK : S_FALSE;
    }

    HRESULT Reset() override
    {
        std::lock_guard<std::recursive_mutex> guard(this->ObjectLock());
        m_position = 0;
        return S_OK;
    }

    HRESULT Clone(Base** copy) override
    {
        if (copy == nullptr)
        {
            return E_POINTER;
        }
        *copy = nullptr;
        std::lock_guard<std::recursive_mutex> guard(this->ObjectLock());
        return Make(m_items, m_position, copy);
    }

private:
    static HRESULT Make(std::shared_ptr<CComEnumItems<Item>> items, std::size_t position, Base** result)
    {
        CComObject<CComEnum>* created = nullptr;
        HRESULT hr = CComObject<CComEnum>::CreateInstance(&created);
        if (FAILED(hr))
        {
            return hr;
        }
        created->m_items = std::move(items);
        created->m_position = position;
        created->AddRef();
        *result = created;
        return S_OK;
    }

    std::shared_ptr<CComEnumItems<Item>> m_items;
    std::size_t m_position = 0;
};
