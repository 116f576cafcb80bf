#pragma once

#include "framework/ui_framework/RefCounted.h"
#include "shared/system/ValidatePointer.h"

#include <type_traits>
#include <utility>

// Owns exactly one reference to the object it points to.
//  - Constructing or assigning from a raw pointer adopts the reference that pointer carries.
//  - Copying adds a reference; destroying or Release() gives it back.
//  - Reading the raw pointer hands out no reference.
template <class T> class CRefPtr
{
public:
    CRefPtr() = default;
    CRefPtr(std::nullptr_t) {}
    CRefPtr(T* adopted) : m_p(adopted)
    {
        if (m_p)
        {
            VALIDATE_POINTER_VX_v2(m_p, 1);
        }
    }
    CRefPtr(const CRefPtr& other) : m_p(other.m_p) { AddRefHeld(); }
    CRefPtr(CRefPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    CRefPtr(const CRefPtr<U>& other) : m_p(other.Get())
    {
        AddRefHeld();
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    CRefPtr(CRefPtr<U>&& other) noexcept : m_p(other.Detach())
    {
    }
    ~CRefPtr() { Release(); }

    CRefPtr& operator=(T* adopted)
    {
        if (adopted == m_p)
        {
            return *this;
        }
        if (adopted)
        {
            VALIDATE_POINTER_VX_v2(adopted, 1);
        }
        T* old = std::exchange(m_p, adopted);
        ReleasePointer(old);
        return *this;
    }
    CRefPtr& operator=(std::nullptr_t)
    {
        Release();
        return *this;
    }
    CRefPtr& operator=(const CRefPtr& other) { return AssignShared(other.m_p); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    CRefPtr& operator=(const CRefPtr<U>& other)
    {
        return AssignShared(other.Get());
    }
    CRefPtr& operator=(CRefPtr&& other) noexcept
    {
        if (this != &other)
        {
            T* old = std::exchange(m_p, std::exchange(other.m_p, nullptr));
            ReleasePointer(old);
        }
        return *this;
    }

    // Takes a new reference to a pointer the caller only borrows.
    static CRefPtr FromBorrowed(T* borrowed)
    {
        CRefPtr result;
        result.AssignShared(borrowed);
        return result;
    }

    // Gives the held reference back and empties the pointer.
    void Release()
    {
        T* old = std::exchange(m_p, nullptr);
        ReleasePointer(old);
    }

    // Hands the held reference to the caller and empties the pointer.
    [[nodiscard]] T* Detach() { return std::exchange(m_p, nullptr); }

    // A new reference for the caller, as getters that return a raw pointer hand it out.
    [[nodiscard]] T* CopyOut() const
    {
        AddRefHeld();
        return m_p;
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    operator T*() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    // Only a null pointer is detectably invalid on this platform.
    bool IsValid() const { return m_p != nullptr; }

private:
    void AddRefHeld() const
    {
        if (m_p)
        {
            static_cast<IRefCounted*>(m_p)->AddRef();
        }
    }
    static void ReleasePointer(T* p)
    {
        if (p)
        {
            static_cast<IRefCounted*>(p)->Release();
        }
    }
    CRefPtr& AssignShared(T* p)
    {
        if (p == m_p)
        {
            return *this;
        }
        if (p)
        {
            VALIDATE_POINTER_VX_v2(p, 1);
            static_cast<IRefCounted*>(p)->AddRef();
        }
        T* old = std::exchange(m_p, p);
        ReleasePointer(old);
        return *this;
    }

    T* m_p = nullptr;
};

