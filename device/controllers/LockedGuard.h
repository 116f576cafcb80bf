#pragma once

#include "device/parts/PartGuard.h"
#include "shared/system/LocalLock.h"

// Runs the body under the controller's lock; whatever it throws is wrapped in the context sentence
// as Guarded does. A missing lock raises the null-pointer error inside the context.
template <class Body>
decltype(auto) LockedGuarded(IPlatformInfiniteLock* lock, const char* file, int line, const char* context,
                             Body&& body)
{
    return Guarded(file, line, context,
                   [&]() -> decltype(auto)
                   {
                       CLocalLock held(lock);
                       return body();
                   });
}
