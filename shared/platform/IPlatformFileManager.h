#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"

// Folders, file search, copies and path algebra.
class ORVELLE_API IPlatformFileManager : public virtual IRefCounted
{
};
