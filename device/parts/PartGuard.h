#pragma once

#include "shared/system/Error.h"

// Runs the body; whatever it throws becomes the inner cause of a new CError carrying the context
// sentence and the place, which is thrown on.
template <class Body> decltype(auto) Guarded(const char* file, int line, const char* context, Body&& body)
{
    try
    {
        return body();
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(file, line, context, EComText::Append, EUnknownText::Short);
    }
}
