#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/IIdentity.h"

// A state of the user-interface state graph.
class ORVELLE_API IState : public virtual IRefIdentifiable
{
};
