#pragma once

#include "compat/com/ComModule.h"
#include "compat/com/ComObjectRoot.h"
#include "compat/com/IUnknown.h"

#include <new>

// The concrete objects behind a class T (a CComObjectRoot with a ComMap).
//
// CComObject<T>: a plain object. CComAggObject<T>: T aggregated into an outer
// object; its own IUnknown is the non-delegating one the outer object keeps,
// while T's interfaces pass AddRef, Release and QueryInterface to the outer
// object. Both hold a module lock for their whole life.

namespace ComDetail
{
// Runs FinalConstruct with one extra reference, so that AddRef and Release
// inside it cannot destroy the object; exceptions become failures.
template <class T> HRESULT RunFinalConstruct(T* object)
{
    object->InternalAddRef();
    HRESULT hr = E_FAIL;
    try
    {
        hr = object->FinalConstruct();
    }
    catch (const std::bad_alloc&)
    {
        hr = E_OUTOFMEMORY;
    }
    catch (...)
    {
        hr = E_FAIL;
    }
    object->InternalRelease();
    return hr;
}
} // namespace ComDetail

template <class T> class CComObject final : private CComModuleLock, public T
{
public:
    CComObject() { this->SetIdentity(T::ComMap::Identity(static_cast<T*>(this))); }
    CComObject(const CComObject&) = delete;
    CComObject& operator=(const CComObject&) = delete;
    ~CComObject()
    {
        this->MarkDestroying();
        this->FinalRelease();
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return T::ComMap::Query(static_cast<T*>(this), iid, object);
    }
    ULONG AddRef() override { return this->InternalAddRef(); }
    ULONG Release() override
    {
        ULONG count = this->InternalRelease();
        if (count == 0)
        {
            delete this;
        }
        return count;
    }

    // A new object with a reference count of 0 (the caller's first AddRef or
    // QueryInterface takes it to 1), its FinalConstruct done.
    static HRESULT CreateInstance(CComObject** object)
    {
        if (object == nullptr)
        {
            return E_POINTER;
        }
        *object = nullptr;
        CComObject* created = nullptr;
        try
        {
            created = new CComObject();
        }
        catch (...)
        {
            return E_OUTOFMEMORY;
        }
        HRESULT hr = ComDetail::RunFinalConstruct<T>(created);
        if (FAILED(hr))
        {
            delete created;
            return hr;
        }
        *object = created;
        return S_OK;
    }
};

// T inside an aggregate: IUnknown calls go to the outer object.
template <class T> class CComContainedObject final : public T
{
public:
    explicit CComContainedObject(IUnknown* outer) { this->SetOuterUnknown(outer); }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return this->OuterUnknown()->QueryInterface(iid, object);
    }
    ULONG AddRef() override { return this->OuterUnknown()->AddRef(); }
    ULONG Release() override { return this->OuterUnknown()->Release(); }
};

template <class T> class CComAggObject final : private CComModuleLock, public IUnknown
{
public:
    explicit CComAggObject(IUnknown* outer) : m_contained(outer) {}
    CComAggObject(const CComAggObject&) = delete;
    CComAggObject& operator=(const CComAggObject&) = delete;
    ~CComAggObject()
    {
        m_refCount.store(CComObjectRoot::kDestroyingCount);
        m_contained.FinalRelease();
    }

    // The non-delegating IUnknown: itself for IUnknown, T's interfaces else.
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
        {
            return E_POINTER;
        }
        *object = nullptr;
        if (iid == IUnknown::Iid)
        {
            AddRef();
            *object = static_cast<IUnknown*>(this);
            return S_OK;
        }
        return T::ComMap::Query(static_cast<T*>(&m_contained), iid, object);
    }
    ULONG AddRef() override
    {
        return static_cast<ULONG>(m_refCount.fetch_add(1, std::memory_order_relaxed) + 1);
    }
    ULONG Release() override
    {
        LONG count = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0)
        {
            delete this;
        }
        return static_cast<ULONG>(count);
    }

    static HRESULT CreateInstance(IUnknown* outer, CComAggObject** object)
    {
        if (object == nullptr || outer == nullptr)
        {
            return E_POINTER;
        }
        *object = nullptr;
        CComAggObject* created = nullptr;
        try
        {
            created = new CComAggObject(outer);
        }
        catch (...)
        {
            return E_OUTOFMEMORY;
        }
        created->AddRef();
        HRESULT hr = ComDetail::RunFinalConstruct<T>(&created->m_contained);
        if (FAILED(hr))
        {
            created->m_refCount.store(0);
            delete created;
            return hr;
        }
        created->m_refCount.fetch_sub(1);
        *object = created;
        return S_OK;
    }

private:
    std::atomic<LONG> m_refCount{0};
    CComContainedObject<T> m_contained;
};

// Classes that cannot be aggregated declare
//   static constexpr bool Aggregatable = false;
// (CComCoClass makes every class aggregatable unless it says otherwise).
template <class T>
concept CComAggregatable = requires
{
    T::Aggregatable;
}
&&T::Aggregatable;

// The creation routine of a class, as class factories and FinalConstruct of
// owning objects use it: E_POINTER for a null out-pointer; with an outer
// object only IUnknown may be asked (CLASS_E_NOAGGREGATION otherwise, and for
// classes that are not aggregatable); the object is destroyed at once when
// FinalConstruct or the query fails; E_OUTOFMEMORY when it cannot be made.
template <class T> class CComCreator
{
public:
    static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object)
    {
        if (object == nullptr)
        {
            return E_POINTER;
        }
        *object = nullptr;
        if (outer != nullptr)
        {
            if constexpr (!CComAggregatable<T>)
            {
                return CLASS_E_NOAGGREGATION;
            }
            else
            {
                if (!(iid == IUnknown::Iid))
                {
                    return CLASS_E_NOAGGREGATION;
                }
                CComAggObject<T>* created = nullptr;
                HRESULT hr = CComAggObject<T>::CreateInstance(outer, &created);
                if (FAILED(hr))
                {
                    return hr;
                }
                return QueryOrDestroy(created, iid, object);
            }
        }
        CComObject<T>* created = nullptr;
        HRESULT hr = CComObject<T>::CreateInstance(&created);
        if (FAILED(hr))
        {
            return hr;
        }
        return QueryOrDestroy(created, iid, object);
    }

private:
    template <class TObject> static HRESULT QueryOrDestroy(TObject* created, REFIID iid, void** object)
    {
        // The query adds the caller's reference; one held across it makes a
        // failed query destroy the object through its own Release.
        created->AddRef();
        HRESULT hr = created->QueryInterface(iid, object);
        created->Release();
        return hr;
    }
};
