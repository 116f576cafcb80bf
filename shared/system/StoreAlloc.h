#pragma once

#include "framework/ui_framework/RefPtr.h"
#include "shared/system/Allocator.h"

// Hands out one existing object: every lookup gets the same object with a new reference.
class CStoreAlloc : public CAllocator
{
public:
    static constexpr std::int32_t kId = 4608;

    // Takes its own reference to the object (which may be null).
    explicit CStoreAlloc(IRefIdentifiable* object = nullptr)
        : CAllocator(kId, "Store Allocator"), m_object(CRefPtr<IRefIdentifiable>::FromBorrowed(object))
    {
    }

    IRefIdentifiable* Allocate() override { return m_object.CopyOut(); }

private:
    CRefPtr<IRefIdentifiable> m_object;
};
