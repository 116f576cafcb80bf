#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"

#include <cstdint>

// The root of the identity family.
class ORVELLE_API IObj
{
public:
    virtual ~IObj() = default;
};

// A numeric id and a name: how modules find one another's services in the object registry.
class ORVELLE_API IIdentity : public virtual IObj
{
public:
    virtual std::int32_t GetId() const = 0;
    virtual void SetId(std::int32_t id) = 0;
    virtual const char* GetName() const = 0;
    virtual void SetName(const char* name) = 0;
    // Compares ids only; false for a null identity.
    virtual bool IsSameId(const IIdentity* other) const = 0;
};

// Marks an object that carries an identity.
class ORVELLE_API IIdentifiable : public virtual IIdentity
{
};

// Everything that can be registered, looked up and shared.
class ORVELLE_API IRefIdentifiable : public virtual IIdentifiable, public virtual IRefCounted
{
};
