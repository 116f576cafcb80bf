#pragma once

#include "compat/com/ComError.h"
#include "shared/system/Error.h"

#include <cstdint>
#include <utility>

// One step of a multi-step scan operation: an exception leaving `work` becomes a new CError with the
// step's message (printf-style), the line given and the source file "Scan". A caught CError becomes
// its inner cause; a COM error's text is appended, " (...)" for anything else. Thrown by pointer.
//
//   RunScanStep(__LINE__, "Error resizing matrix to (%d, %d)", [&] { ... }, width, height);
template <class Work, class... Args>
decltype(auto) RunScanStep(std::int32_t line, const char* format, Work&& work, Args... args)
{
    const auto make = [&](CError* cause)
    {
        auto* failure = new CError(cause);
        if constexpr (sizeof...(Args) == 0)
        {
            failure->SetMessage("%s", format);
        }
        else
        {
            failure->SetMessage(format, args...);
        }
        failure->SetLine(line);
        failure->SetFile("Scan");
        return failure;
    };
    try
    {
        return std::forward<Work>(work)();
    }
    catch (CError* cause)
    {
        throw make(cause);
    }
    catch (const _com_error& error)
    {
        CError* failure = make(nullptr);
        failure->AppendString(": %s", error.Description().empty() ? error.ErrorMessage()
                                                                  : error.Description().c_str());
        throw failure;
    }
    catch (...)
    {
        CError* failure = make(nullptr);
        failure->AppendString(" (...)");
        throw failure;
    }
}
