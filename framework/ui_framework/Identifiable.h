#pragma once

#include "framework/ui_framework/Identity.h"

// An identity seen through the identifiable interface; both views share one id and name.
class ORVELLE_API CIdentifiable : public CIdentity, public virtual IIdentifiable
{
public:
    explicit CIdentifiable(std::int32_t id = -1, const char* name = nullptr) : CIdentity(id, name) {}
};
