#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"

// Forwards the framework's records (ops, events, errors, comments) to its listener.
class ORVELLE_API IDebugOutput : public virtual IRefCounted
{
};
