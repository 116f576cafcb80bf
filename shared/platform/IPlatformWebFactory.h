#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"

class IPlatformHttp;

// The web-service client's maker of HTTP objects, attached to the platform factory when the client
// starts.
class ORVELLE_API IPlatformWebFactory : public virtual IRefCounted
{
public:
    // A new HTTP object with one reference for the caller, or null.
    virtual IPlatformHttp* CreateHttp() = 0;
};
