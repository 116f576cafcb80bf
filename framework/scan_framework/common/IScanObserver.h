#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"

// What the laser pipeline tells the observer of a scan operation: the text of the step it is in.
class ORVELLE_API IScanObserver : public virtual IRefCounted
{
public:
    virtual void ShowStatus(const char* text) = 0;
};
