#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"

#include <cstdint>

// Fetches a file from an address into a local path. Modules with a network client register their
// downloaders with the file manager; the file manager only stores and calls them.
class ORVELLE_API IFileDownloader : public virtual IRefCounted
{
public:
    virtual std::int32_t Download(const char* source, const char* target) = 0;
};
