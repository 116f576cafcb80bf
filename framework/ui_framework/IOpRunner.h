#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"

// Runs operations, removes finished ones and keeps the undo and redo lists.
class ORVELLE_API IOpRunner : public virtual IRefCounted
{
};
