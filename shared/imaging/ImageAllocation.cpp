#include "shared/imaging/ImageAllocation.h"

#include "shared/system/Error.h"

#include <cstdarg>
#include <limits>
#include <memory>

namespace imaging
{
std::uint64_t ByteCount(std::uint64_t row, std::uint64_t height) noexcept
{
    return height > 0 && row > std::numeric_limits<std::uint64_t>::max() / height
               ? std::numeric_limits<std::uint64_t>::max()
               : row * height;
}

std::uint8_t* AllocateRows(std::uint64_t row, std::uint64_t height) noexcept
{
    const bool fits = row > 0 && height > 0 && row <= ISignalProcessingPrimitives::kMaxBufferBytes / height;
    return fits ? ISignalProcessingPrimitives::Malloc<std::uint8_t>(row * height) : nullptr;
}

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
