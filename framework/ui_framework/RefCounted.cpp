#include "framework/ui_framework/RefCounted.h"

CRefCounted::CRefCounted()
{
    AddRef();
}

CRefCounted::~CRefCounted() = default;

std::int32_t CRefCounted::AddRef()
{
    return std::atomic_ref<std::int32_t>(m_count).fetch_add(1, std::memory_order_relaxed) + 1;
}

std::int32_t CRefCounted::Release()
{
    const std::int32_t count = std::atomic_ref<std::int32_t>(m_count).fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0)
    {
        delete static_cast<IRefCounted*>(this);
    }
    return count;
}

std::int32_t CRefCounted::GetRefCount() const
{
    return std::atomic_ref<std::int32_t>(m_count).load(std::memory_order_relaxed);
}

const std::int32_t* CRefCounted::GetRefCountAddress() const
{
    return &m_count;
}
