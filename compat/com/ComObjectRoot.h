#pragma once

#include "compat/com/ComTypes.h"
#include "compat/com/IUnknown.h"

#include <atomic>
#include <limits>
#include <mutex>

// The state every COM object of a server carries: an atomic reference count,
// the controlling unknown when the object is aggregated, and the object lock
// (recursive, like the platform's critical section; it guards the object's
// own shared fields, such as its connection points' sink lists).
//
// A class derives from it, from its interfaces and helper bases, and names
// its interfaces in `using ComMap = CComMap<...>` (ComMap.h). It may define
// FinalConstruct (runs once the object is whole, before anyone has it; a
// failure destroys the object) and FinalRelease (runs when the last
// reference goes, before the destructor). It is created through
// CComObject<T> or CComCreator<T> (ComObject.h), never with new.
class CComObjectRoot
{
public:
    CComObjectRoot() = default;
    CComObjectRoot(const CComObjectRoot&) = delete;
    CComObjectRoot& operator=(const CComObjectRoot&) = delete;

    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}

    void Lock() { m_objectLock.lock(); }
    void Unlock() { m_objectLock.unlock(); }
    std::recursive_mutex& ObjectLock() { return m_objectLock; }

    // The object's identity: the outer object's IUnknown when aggregated,
    // else its own. Valid from FinalConstruct on.
    IUnknown* GetControllingUnknown() const
    {
        return m_outerUnknown != nullptr ? m_outerUnknown : m_identity;
    }

    // The current count, for diagnostics (the store's RefCount property).
    LONG GetRefCount() const { return m_refCount.load(std::memory_order_acquire); }

    ULONG InternalAddRef()
    {
        return static_cast<ULONG>(m_refCount.fetch_add(1, std::memory_order_relaxed) + 1);
    }
    ULONG InternalRelease()
    {
        return static_cast<ULONG>(m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1);
    }

    // Set while the object is being destroyed, so that AddRef and Release
    // from FinalRelease never reach 0 again.
    static constexpr LONG kDestroyingCount = -(std::numeric_limits<LONG>::max() / 2);

protected:
    ~CComObjectRoot() = default;

    void MarkDestroying() { m_refCount.store(kDestroyingCount, std::memory_order_release); }
    void SetIdentity(IUnknown* identity) { m_identity = identity; }
    void SetOuterUnknown(IUnknown* outer) { m_outerUnknown = outer; }
    IUnknown* OuterUnknown() const { return m_outerUnknown; }

private:
    template <class T> friend class CComObject;
    template <class T> friend class CComContainedObject;
    template <class T> friend class CComAggObject;

    std::atomic<LONG> m_refCount{0};
    IUnknown* m_identity = nullptr;
    IUnknown* m_outerUnknown = nullptr;
    std::recursive_mutex m_objectLock;
};
