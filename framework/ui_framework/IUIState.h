#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/IComposite.h"
#include "framework/ui_framework/IState.h"

// A user-interface state: a state that is also a node of the UI controller's tree.
class ORVELLE_API IUIState : public virtual IState, public virtual IComposite
{
};
