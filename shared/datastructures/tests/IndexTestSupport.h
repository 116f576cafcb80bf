#pragma once

#include "framework/ui_framework/RefCounted.h"
#include "framework/ui_framework/RefPtr.h"
#include "shared/system/Error.h"
#include "shared/system/tests/RaisedError.h"

#include <memory>
#include <utility>

// A shared object that counts its own destruction.
class CCounted : public CRefCounted
{
public:
    explicit CCounted(int value = 0, int* destroyed = nullptr) : m_value(value), m_destroyed(destroyed) {}
    ~CCounted() override
    {
        if (m_destroyed)
        {
            ++*m_destroyed;
        }
    }
    int GetValue() const { return m_value; }

private:
    int m_value;
    int* m_destroyed;
};

inline CRefPtr<CCounted> MakeCounted(int value, int* destroyed = nullptr)
{
    return CRefPtr<CCounted>(new CCounted(value, destroyed));
}
