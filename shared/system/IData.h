#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/IIdentity.h"

// The data objects that operations take and give (inputs, outputs, settings).
class ORVELLE_API IData : public virtual IRefIdentifiable
{
};
