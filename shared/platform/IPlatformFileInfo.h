#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"
#include "shared/system/Text.h"

#include <cstdint>

class IText;

// The current match of a file search made by the file manager; FindNext moves it on. Used by one
// thread at a time.
class ORVELLE_API IPlatformFileInfo : public virtual IRefCounted
{
public:
    // The search's folder followed by the current name (the name alone when the search keeps no
    // folder).
    virtual CText GetFullPath() = 0;
    virtual void GetName(IText& name) = 0;
    virtual std::uint64_t GetSize() = 0;
};
