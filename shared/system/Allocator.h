#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/IIdentity.h"
#include "framework/ui_framework/RefIdentifiable.h"

// Produces the object registered under an id when somebody looks the id up.
class ORVELLE_API IAllocator : public virtual IRefIdentifiable
{
public:
    // One reference for the caller, or null.
    virtual IRefIdentifiable* Allocate() = 0;
};

// The base of the allocators; allocates nothing itself.
class CAllocator : public CRefIdentifiable, public virtual IAllocator
{
public:
    CAllocator() : CRefIdentifiable(-1, "-1") {}

    IRefIdentifiable* Allocate() override { return nullptr; }

protected:
    CAllocator(std::int32_t id, const char* name) : CRefIdentifiable(id, name) {}
};
