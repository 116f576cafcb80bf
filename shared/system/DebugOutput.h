#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"
#include "shared/system/Error.h"
#include "shared/system/IDebugOutput.h"

#include <atomic>
#include <cstdarg>

ORVELLE_DECLARE_ERROR(CDebugOutputError, CError);
// The inner cause the scan engine's image readers and writers give when a file cannot be opened.
ORVELLE_DECLARE_ERROR(CFileError, CError);

class IDebugOutputListener;

// Formats each record into a stack buffer (at most 4095 characters; longer texts are cut) and
// passes it to the listener on the calling thread. It keeps nothing and writes no file. A null
// format records nothing.
//
// A listener failure in one of the four text records is raised as CDebugOutputError; in the op,
// event and state-change records it is reported under "Internal.Log" and the caller goes on.
class CDebugOutput : public CRefCounted, public IDebugOutput
{
public:
    static constexpr std::size_t kBufferSize = 4096;

    CDebugOutput() = default;
    ~CDebugOutput() override = default;

    void Output(std::uint32_t value, const char* format, ...) override __attribute__((format(printf, 3, 4)));
    void SetListener(IDebugOutputListener* listener) override;
    void RecordAction(const char* name, const char* format, ...) override
        __attribute__((format(printf, 3, 4)));
    void RecordCheckpoint(const char* name, const char* format, ...) override
        __attribute__((format(printf, 3, 4)));
    void RecordComment(const char* area, const char* format, ...) override
        __attribute__((format(printf, 3, 4)));
    void RecordOp(IOp* op) override;
    void RecordEvent(IEvent* event) override;
    void RecordStateChange(IState* left, IState* entered) override;

private:
    // Each call reads the pointer once, so a listener swapped meanwhile gets whole records only.
    std::atomic<IDebugOutputListener*> m_listener{nullptr};
};
