#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"

// An HTTP object of the web-service client. The platform factory only passes it through.
class ORVELLE_API IPlatformHttp : public virtual IRefCounted
{
};
