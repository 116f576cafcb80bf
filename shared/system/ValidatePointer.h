#pragma once

#include "shared/system/Error.h"

// Raised by the pointer checks when an object is missing.
ORVELLE_DECLARE_ERROR(CNullPointerError, CError);
// Raised by the processing primitives for every failing primitive.
ORVELLE_DECLARE_ERROR(CPerformancePrimitivesError, CError);

[[noreturn]] void ThrowNullPointer(const char* message);

// The message-carrying check: a null pointer raises a CError with the caller's message whose inner
// cause is the null-pointer error.
void CheckPointerWithMessage(const void* pointer, const char* message, const char* file, int line);

// Only a null pointer is detectably invalid on this platform; the write flag is kept for the callers.
inline void ValidatePointerVx(const void* pointer, int /*readWrite*/)
{
    if (!pointer)
    {
        ThrowNullPointer("Invalid pointer address in VALIDATE_POINTER_VX_v2");
    }
}

inline void ThrowIfNull(const void* pointer)
{
    if (!pointer)
    {
        ThrowNullPointer("NULL pointer in VALIDATE_POINTER_VX");
    }
}

#define VALIDATE_POINTER_VX_v2(pointer, readWrite)                                                           \
    ValidatePointerVx(static_cast<const void*>(pointer), (readWrite))
