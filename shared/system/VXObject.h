#pragma once

#include "compat/Export.h"

#include <cstdint>

class CError;

// Lets scanner-side classes raise their failures in one place.
class ORVELLE_API IVXObject
{
public:
    virtual ~IVXObject() = default;
    // Never returns: reports the failure and throws it as a new CError (which owns the cause).
    virtual void RaiseError(CError* inner, std::int32_t code, std::int32_t level, const char* format, ...)
        __attribute__((format(printf, 5, 6))) = 0;
};

// The mixin that scanner-side classes such as the pan scanners derive from.
class CVXObject : public virtual IVXObject
{
public:
    ~CVXObject() override = default;

    // Hands the failure to the module's error manager (when there is one), so that it is recorded
    // even where a caller swallows it, and then throws it.
    [[noreturn]] void RaiseError(CError* inner, std::int32_t code, std::int32_t level, const char* format,
                                 ...) override __attribute__((format(printf, 5, 6)));
};
