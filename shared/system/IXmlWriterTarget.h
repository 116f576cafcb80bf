#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"

#include <cstdint>

// Where an XML writer hands its bytes: a memory buffer, a file, ...
class ORVELLE_API IXmlWriterTarget : public virtual IRefCounted
{
public:
    // The bytes are not zero-terminated. The writer ignores the result.
    virtual bool WriteBytes(const char* bytes, std::uint32_t count) = 0;
};
