#pragma once

#include "compat/Export.h"
#include "compat/com/HResult.h"
#include "framework/ui_framework/IIdentity.h"
#include "shared/system/IDebugOutputListener.h"
#include "shared/system/IErrorManager.h"

#include <cstdint>
#include <memory>

// The activity log of one run: every recorded operation, event, state change, action, checkpoint,
// comment and handled error, written as XML behind a snapshot of the system dashboard. It listens
// to the debug output and observes the error manager.
class ORVELLE_API IActivityLogger : public virtual IRefIdentifiable,
                                    public IDebugOutputListener,
                                    public IErrorObserver
{
public:
    static constexpr std::int32_t kId = 4613;
    static constexpr const char* kName = "Activity Logger";

    // Names and creates the log file, starts the writer thread and writes the log's head.
    virtual HRESULT Initialize() = 0;
    // Closes the open elements, writes what is left and ends the writer thread. A second call does
    // nothing.
    virtual HRESULT Close() = 0;
    // The log as one complete XML document with single line feeds: while the log is open, the file
    // followed by the end of "activity", the dashboard as it is now and the end of "log". The data
    // replaces what the holder held; on an exception holder and count stay as they were.
    virtual HRESULT GetLogData(std::unique_ptr<char[]>& data, std::uint64_t& count) = 0;
};
