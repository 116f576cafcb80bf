#pragma once

#include "framework/ui_framework/RefPtr.h"

#include <mutex>
#include <utility>

// One object that the scan engine makes current for the whole process, handed out with a new
// reference. Setting releases the previous one outside the lock, since its destructor may call back.
template <class T> class CProcessWideRef
{
public:
    CRefPtr<T> Get()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_object;
    }

    void Set(T* object)
    {
        CRefPtr<T> held = CRefPtr<T>::FromBorrowed(object);
        std::lock_guard<std::mutex> guard(m_mutex);
        std::swap(m_object, held);
    }

private:
    std::mutex m_mutex;
    CRefPtr<T> m_object;
};
