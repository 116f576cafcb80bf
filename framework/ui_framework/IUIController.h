#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/IComposite.h"
#include "framework/ui_framework/IIdentity.h"

// The main program's UI controller; UI states are its children.
class ORVELLE_API IUIController : public virtual IRefIdentifiable, public virtual IComposite
{
};
