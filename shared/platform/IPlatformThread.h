#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"
#include "shared/platform/PlatformWait.h"

#include <cstdint>

// The function a platform thread runs; its result becomes the thread's exit code.
using PlatformThreadProc = std::uint32_t (*)(void* argument);

// How long Terminate waits, by default, for a thread to honour the stop request.
constexpr std::int32_t PLATFORM_TERMINATE_WAIT_MS = 1000;

// Exit code of a thread whose function raised.
constexpr std::uint32_t PLATFORM_THREAD_CRASHED = 0xFFFFFFFFu;

// A thread object that runs a function on a new operating-system thread. Threads are never
// killed: Terminate asks the function to stop, and the function honours that by polling
// IsStopRequested (or PlatformThreadStopRequested from inside the thread).
class ORVELLE_API IPlatformThread : public virtual IRefCounted
{
public:
    // Raises CPlatformError when a function is still running on this object.
    virtual void Start(PlatformThreadProc function, void* argument) = 0;
    // Requests the running function to stop and waits up to waitMs for it to end. True when
    // nothing was running or it ended in time; false when it is still running (it keeps the
    // request and the object stays running until its function returns).
    virtual bool Terminate(std::int32_t waitMs = PLATFORM_TERMINATE_WAIT_MS) = 0;
    // Thread priorities as the suite numbers them: 0 normal, -1/-2 below, 1/2 above, -15 idle,
    // 15 time-critical. False when the system refuses the priority for a running thread.
    virtual bool SetPriority(std::int32_t priority) = 0;
    virtual bool IsRunning() = 0;
    // True when no function is running or it ended within the time-out.
    virtual bool Wait(std::int32_t timeoutMs) = 0;
    virtual void SetName(const char* name) = 0;
    // The number the platform factory gave this object (0, 1, 2, ... per module), not the
    // operating system's thread id.
    virtual std::int32_t GetThreadId() = 0;
    // True once Terminate has asked the function of the current start to stop.
    virtual bool IsStopRequested() = 0;
    // The result of the function that ran last; PLATFORM_THREAD_CRASHED when it raised.
    virtual std::uint32_t GetExitCode() = 0;
};

// From inside a thread function: true when the platform thread running it has been asked to stop.
// False on threads this module's factory did not start.
bool PlatformThreadStopRequested();
