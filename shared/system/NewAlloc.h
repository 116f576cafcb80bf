#pragma once

#include "shared/system/Allocator.h"
#include "shared/system/ValidatePointer.h"

// Creates a new T on every lookup; the caller gets the single reference a new object has.
// Modules register one per op, event and state class that is created on demand.
template <class T> class CNewAlloc : public CAllocator
{
public:
    static constexpr std::int32_t kId = 4609;

    CNewAlloc() : CAllocator(kId, "New Allocator") {}

    IRefIdentifiable* Allocate() override
    {
        IRefIdentifiable* object = static_cast<IRefIdentifiable*>(new T());
        VALIDATE_POINTER_VX_v2(object, 1);
        return object;
    }
};
