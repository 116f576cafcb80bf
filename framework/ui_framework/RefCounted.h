#pragma once

#include "compat/Export.h"

#include <atomic>
#include <cstdint>

// The reference-counting contract of every shared framework object.
class ORVELLE_API IRefCounted
{
public:
    virtual ~IRefCounted() = default;
    virtual std::int32_t AddRef() = 0;
    // Returns the new count; the object deletes itself when it reaches 0.
    virtual std::int32_t Release() = 0;
    // A plain read; may be stale while other threads hold the object.
    virtual std::int32_t GetRefCount() const = 0;
    virtual const std::int32_t* GetRefCountAddress() const = 0;
};

// A new object starts with one reference, owned by the code that created it.
class ORVELLE_API CRefCounted : public virtual IRefCounted
{
public:
    CRefCounted();
    CRefCounted(const CRefCounted&) = delete;
    CRefCounted& operator=(const CRefCounted&) = delete;
    ~CRefCounted() override;

    std::int32_t AddRef() override;
    std::int32_t Release() override;
    std::int32_t GetRefCount() const override;
    const std::int32_t* GetRefCountAddress() const override;

private:
    // std::atomic_ref lets the count stay a plain 32-bit field whose address can be handed out.
    alignas(std::atomic_ref<std::int32_t>::required_alignment) mutable std::int32_t m_count = 0;
};
