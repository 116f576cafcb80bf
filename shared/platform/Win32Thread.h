#pragma once

#include "framework/ui_framework/RefCounted.h"
#include "shared/platform/IBoolPlatformCounter.h"
#include "shared/platform/IPlatformThread.h"
#include "shared/platform/IPlatformTrigger.h"

#include <atomic>
#include <memory>
#include <string>
#include <sys/types.h>

// A platform thread. The thread function holds a reference to this object while it runs, so the
// object outlives every other holder until the function has returned.
class CWin32Thread : public CRefCounted, public IPlatformThread
{
public:
    explicit CWin32Thread(std::int32_t threadNumber);
    ~CWin32Thread() override;

    void Start(PlatformThreadProc function, void* argument) override;
    bool Terminate(std::int32_t waitMs = PLATFORM_TERMINATE_WAIT_MS) override;
    bool SetPriority(std::int32_t priority) override;
    bool IsRunning() override;
    bool Wait(std::int32_t timeoutMs) override;
    void SetName(const char* name) override;
    std::int32_t GetThreadId() override;
    bool IsStopRequested() override;
    std::uint32_t GetExitCode() override;

private:
    struct StartRecord;
    static void ThreadMethod(StartRecord* record);
    // On the started thread: what Start asked of it, before the function runs.
    void Begin(const std::string& name);
    // On the started thread: not running any more, then finished.
    void Finish(std::uint32_t exitCode);

    // Shared with the started thread: the priority it applies when it begins, its kernel id once
    // it has begun (0 before), and its nice value when it began, to which priorities are relative.
    std::atomic<std::int32_t> m_priority{0};
    std::atomic<pid_t> m_systemThreadId{0};
    std::atomic<std::int32_t> m_baseNice{0};
    std::unique_ptr<IBoolPlatformCounter> m_running;
    std::unique_ptr<IPlatformTrigger> m_finished;
    const std::int32_t m_threadNumber;
    // Used by the creating thread only; the started thread gets a copy.
    std::string m_name;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<std::uint32_t> m_exitCode{0};
};
