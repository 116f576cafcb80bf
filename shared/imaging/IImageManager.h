#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"

// Creates images by type and reads and writes them through a handler per file type.
class ORVELLE_API IImageManager : public virtual IRefCounted
{
};
