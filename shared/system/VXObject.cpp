#include "shared/system/VXObject.h"

#include "shared/system/Error.h"
#include "shared/system/IErrorManager.h"
#include "shared/system/SystemHelpers.h"

#include <cstdarg>

void CVXObject::RaiseError(CError* inner, std::int32_t code, std::int32_t level, const char* format, ...)
{
    CError* error = new CError(inner, nullptr);
    va_list args;
    va_start(args, format);
    error->SetMessageV(format, args);
    va_end(args);
    error->SetCode(code);
    error->SetLevel(level);
    try
    {
        if (CRefPtr<IErrorManager> manager = SystemGetErrorManager())
        {
            CError* reported = error;
            manager->HandleError(reported, eSeveritySilent, "Logic.General");
        }
    }
    catch (...)
    {
        // The failure being raised matters more than one that happened while recording it.
        DiscardCurrentError();
    }
    throw error;
}
