#pragma once

#include "shared/system/Error.h"

// For guards of the laser pipeline that word the two kinds of failure differently: call inside
// catch (...). A caught framework error becomes the inner cause of a new E with frameworkText;
// anything else becomes a new E with genericText and no cause. The result is ready to throw or log.
template <class E>
E* WrapCaughtError(const char* file, int line, const char* frameworkText, const char* genericText)
{
    try
    {
        throw;
    }
    catch (CError* caught)
    {
        E* error = new E(caught, nullptr);
        error->SetMessage("%s", frameworkText);
        error->SetFile(file);
        error->SetLine(line);
        return error;
    }
    catch (...)
    {
        return NewError<E>(nullptr, file, line, "%s", genericText);
    }
}
