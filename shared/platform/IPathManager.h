#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"

// Knows the folders of the installation and of the user's data by path id.
class ORVELLE_API IPathManager : public virtual IRefCounted
{
};
