#pragma once

#include "compat/com/ComApi.h"
#include "compat/com/ComTypes.h"
#include "compat/com/IUnknown.h"

#include <cstddef>
#include <memory>
#include <utility>

// An owning interface pointer: AddRef when it takes a pointer it is given,
// Release when it lets go. `operator&` gives the address to fill for calls
// with an out-pointer; the pointer held before is released first.
template <class T> class CComPtr
{
public:
    CComPtr() noexcept = default;
    CComPtr(std::nullptr_t) noexcept {}
    CComPtr(T* pointer) noexcept : m_pointer(pointer)
    {
        if (m_pointer != nullptr)
        {
            m_pointer->AddRef();
        }
    }
    CComPtr(const CComPtr& other) noexcept : CComPtr(other.m_pointer) {}
    CComPtr(CComPtr&& other) noexcept : m_pointer(std::exchange(other.m_pointer, nullptr)) {}
    ~CComPtr() { Release(); }

    CComPtr& operator=(T* pointer) noexcept
    {
        if (pointer != nullptr)
        {
            pointer->AddRef();
        }
        Release();
        m_pointer = pointer;
        return *this;
    }
    CComPtr& operator=(const CComPtr& other) noexcept { return *this = other.m_pointer; }
    CComPtr& operator=(CComPtr&& other) noexcept
    {
        if (this != std::addressof(other))
        {
            Release();
            m_pointer = std::exchange(other.m_pointer, nullptr);
        }
        return *this;
    }
    CComPtr& operator=(std::nullptr_t) noexcept
    {
        Release();
        return *this;
    }

    T* operator->() const noexcept { return m_pointer; }
    T& operator*() const noexcept { return *m_pointer; }
    operator T*() const noexcept { return m_pointer; }
    T** operator&() noexcept
    {
        Release();
        return &m_pointer;
    }
    T* Get() const noexcept { return m_pointer; }
    explicit operator bool() const noexcept { return m_pointer != nullptr; }

    void Release() noexcept
    {
        if (T* pointer = std::exchange(m_pointer, nullptr))
        {
            pointer->Release();
        }
    }
    // Takes over a reference the caller owns.
    void Attach(T* pointer) noexcept
    {
        Release();
        m_pointer = pointer;
    }
    // Hands the reference to the caller.
    T* Detach() noexcept { return std::exchange(m_pointer, nullptr); }
    HRESULT CopyTo(T** target) const noexcept
    {
        if (target == nullptr)
        {
            return E_POINTER;
        }
        *target = m_pointer;
        if (m_pointer != nullptr)
        {
            m_pointer->AddRef();
        }
        return S_OK;
    }

    template <class Q> HRESULT QueryInterface(Q** target) const noexcept
    {
        if (target == nullptr)
        {
            return E_POINTER;
        }
        *target = nullptr;
        return m_pointer == nullptr ? E_POINTER
                                    : m_pointer->QueryInterface(Q::Iid, reinterpret_cast<void**>(target));
    }

    HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) noexcept
    {
        Release();
        return ::CoCreateInstance(clsid, outer, context, T::Iid, reinterpret_cast<void**>(&m_pointer));
    }

private:
    T* m_pointer = nullptr;
};

// Asks `source` for Q; an empty pointer when it has none.
template <class Q> CComPtr<Q> ComQuery(IUnknown* source)
{
    CComPtr<Q> result;
    if (source != nullptr)
    {
        source->QueryInterface(Q::Iid, reinterpret_cast<void**>(&result));
    }
    return result;
}
