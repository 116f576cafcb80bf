#pragma once

#include "compat/Export.h"
#include "device/IScanlineHeader.h"
#include "framework/ui_framework/RefPtr.h"

// Told of every header the image pipe's read thread receives, on that thread.
class ORVELLE_API IScanCommStatusListener : public virtual IRefCounted
{
public:
    virtual void OnStatusChange(CRefPtr<IScanlineHeader> header) = 0;
};
