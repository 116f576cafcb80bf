#include "shared/imaging/ImageAllocation.h"

#include "shared/system/Error.h"

#include <cstdarg>
#include <memory>

namespace imaging
{
void ReportAllocationFailure(const char* file, int line, const char* format, ...)
{
    try
    {
        std::unique_ptr<CError> error(new CError());
        va_list args;
        va_start(args, format);
        error->SetMessageV(format, args);
        va_end(args);
        error->SetFile(file);
        error->SetLine(line);
        CError::HandleAndDelete(error.release(), eSeverityExplain, "Performance.Ram.Critical");
    }
    catch (...)
    {
        // Memory is short already: the caller's empty result has to speak for itself.
        DiscardCurrentError();
    }
}
} // namespace imaging
