#pragma once

#include "compat/Export.h"
#include "compat/com/HResult.h"
#include "framework/ui_framework/IIdentity.h"

// A framework window. The view panel's window classes give it the rest of its operations.
class ORVELLE_API IUIWindow : public virtual IRefIdentifiable
{
public:
    // Null detaches the window from its parent window.
    virtual HRESULT SetParentWindow(IUIWindow* parent) = 0;
};
