#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/Event.h"

// An event that a state applies without taking its own state lock.
class ORVELLE_API CNonSyncEvt : public CEvent
{
public:
    CNonSyncEvt() { SetSynchronized(false); }
    CNonSyncEvt(std::int32_t id, const char* name) : CRefIdentifiable(id, name), CEvent(id, name)
    {
        SetSynchronized(false);
    }
};
