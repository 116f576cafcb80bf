#pragma once

#include "framework/ui_framework/Identifiable.h"

// Identity plus reference count: the base of ops, events, states, allocators and services.
class ORVELLE_API CRefIdentifiable : public CIdentifiable, public CRefCounted, public virtual IRefIdentifiable
{
public:
    explicit CRefIdentifiable(std::int32_t id = -1, const char* name = nullptr) : CIdentifiable(id, name) {}
};
