#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"

#include <cstdint>

// An owner of buffers that lends them out, such as the pool of the image pipe's read buffers. The
// borrower hands each buffer back exactly once, with the cookie it was lent under.
class ORVELLE_API IBufferLender : public virtual IRefCounted
{
public:
    virtual void Free(std::uint32_t cookie) = 0;
};
