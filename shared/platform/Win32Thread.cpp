#include "shared/platform/Win32Thread.h"

#include "shared/platform/PlatformError.h"
#include "shared/platform/PlatformFactory.h"
#include "shared/system/SystemHelpers.h"

#include <algorithm>
#include <cerrno>
#include <pthread.h>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace
{
// The platform thread running on this operating-system thread, if this module started it.
thread_local CWin32Thread* t_currentThread = nullptr;

// The suite's priorities run from -15 (idle) to 15 (time-critical) around 0 (normal); each step
// is five nice levels away from the nice value the thread began with.
int NiceFor(std::int32_t baseNice, std::int32_t priority)
{
    const std::int64_t nice = std::int64_t{baseNice} - std::int64_t{5} * priority;
    return static_cast<int>(std::clamp<std::int64_t>(nice, -20, 19));
}

bool ApplyPriority(pid_t systemThreadId, std::int32_t baseNice, std::int32_t priority)
{
    return setpriority(PRIO_PROCESS, static_cast<id_t>(systemThreadId), NiceFor(baseNice, priority)) == 0;
}
} // namespace

bool PlatformThreadStopRequested()
{
    return t_currentThread && t_currentThread->IsStopRequested();
}

struct CWin32Thread::StartRecord
{
    PlatformThreadProc function;
    void* argument;
    CRefPtr<CWin32Thread> thread;
    std::string name;
};

CWin32Thread::CWin32Thread(std::int32_t threadNumber) : m_threadNumber(threadNumber)
{
    // Without a registry the module's own factory serves, as it does for the finished event.
    CRefPtr<IPlatformFactory> factory = CPlatformFactory::GetCurrentOrSingleton();
    VALIDATE_POINTER_VX_v2(factory.Get(), 1);
    m_running = factory->CreateBoolCounter();
    VALIDATE_POINTER_VX_v2(m_running.get(), 1);
    m_running->Set(false);
}

CWin32Thread::~CWin32Thread() = default;

void CWin32Thread::Start(PlatformThreadProc function, void* argument)
{
    VALIDATE_POINTER_VX_v2(m_running.get(), 1);
    if (m_running->Get())
    {
        throw NewError<CPlatformError>(
            nullptr, "Win32Thread", __LINE__,
            "Unable to spawn a CWin32Thread.  This thread object is already running a thread.");
    }
    try
    {
        if (!function)
        {
            ThrowNullPointer("Invalid pointer address in VALIDATE_POINTER_VX_v2");
        }
        if (!m_finished)
        {
            CRefPtr<IPlatformFactory> factory = CPlatformFactory::GetCurrentOrSingleton();
            m_finished = factory->CreateEvent();
            VALIDATE_POINTER_VX_v2(m_finished.get(), 1);
        }
        m_finished->Reset();
        auto record = std::make_unique<StartRecord>(
            StartRecord{function, argument, CRefPtr<CWin32Thread>::FromBorrowed(this), m_name});
        m_stopRequested = false;
        m_systemThreadId = 0;
        m_running->Set(true);
        try
        {
            std::thread(&CWin32Thread::ThreadMethod, record.get()).detach();
        }
        catch (const std::system_error&)
        {
            throw NewError<CPlatformError>(nullptr, "Win32Thread", __LINE__, "AfxBeginThread returned NULL.");
        }
        // The started thread owns the record now.
        static_cast<void>(record.release());
    }
    catch (CError* cause)
    {
        m_running->Set(false);
        throw NewError<CPlatformError>(cause, "Win32Thread", __LINE__, "Unable to spawn a CWin32Thread.");
    }
    catch (...)
    {
        m_running->Set(false);
        throw NewError<CPlatformError>(nullptr, "Win32Thread", __LINE__,
                                       "Unable to spawn a CWin32Thread. Unknown Exception.");
    }
}

void CWin32Thread::ThreadMethod(StartRecord* startRecord)
{
    std::unique_ptr<StartRecord> record(startRecord);
    CRefPtr<CWin32Thread> self = record->thread;
    t_currentThread = self.Get();
    CError* crash = nullptr;
    std::uint32_t exitCode = PLATFORM_THREAD_CRASHED;
    try
    {
        self->Begin(record->name);
        exitCode = record->function(record->argument);
    }
    catch (CError* cause)
    {
        crash = NewError<CPlatformError>(cause, "Win32Thread", __LINE__, "Error in CWin32ThreadMethod.");
    }
    catch (...)
    {
        crash = NewError<CPlatformError>(nullptr, "Win32Thread", __LINE__,
                                         "Unknown Exception in CWin32ThreadMethod.");
    }
    t_currentThread = nullptr;
    // Nothing may leave a thread: it would end the process.
    try
    {
        self->Finish(crash ? PLATFORM_THREAD_CRASHED : exitCode);
    }
    catch (...)
    {
        DiscardCurrentError();
    }
    record.reset();
    if (crash)
    {
        try
        {
            crash->Log();
            crash->Report();
            crash->HandleTyped("quarantine", "BackgroundThreadCrash");
        }
        catch (...)
        {
            DiscardCurrentError();
        }
        delete crash;
    }
}

void CWin32Thread::Begin(const std::string& name)
{
    const pid_t systemThreadId = gettid();
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(systemThreadId));
    m_baseNice = errno == 0 ? nice : 0;
    m_systemThreadId = systemThreadId;
    // Read after publishing the id: a SetPriority racing with this start is applied by one side
    // or the other.
    const std::int32_t priority = m_priority;
    if (priority != 0)
    {
        ApplyPriority(systemThreadId, m_baseNice, priority);
    }
    if (!name.empty())
    {
        // The system keeps 15 characters of a thread's name.
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    }
}

void CWin32Thread::Finish(std::uint32_t exitCode)
{
    m_exitCode = exitCode;
    m_systemThreadId = 0;
    // Not running before finished: a waiter that wakes sees IsRunning false.
    m_running->Set(false);
    m_finished->Set();
}

bool CWin32Thread::Terminate(std::int32_t waitMs)
{
    VALIDATE_POINTER_VX_v2(m_running.get(), 1);
    if (!m_running->Get())
    {
        return true;
    }
    // Threads are never killed: a killed thread would leave its locks held and its clean-up
    // undone. The function is asked to stop and given a bounded time to do so.
    m_stopRequested = true;
    try
    {
        VALIDATE_POINTER_VX_v2(m_finished.get(), 1);
        return m_finished->Wait(waitMs < 0 ? PLATFORM_TERMINATE_WAIT_MS : waitMs);
    }
    catch (...)
    {
        throw WrapCurrentError<CPlatformError>("Win32Thread", __LINE__,
                                               "Unable to terminate a thread. Unknown Exception.");
    }
}

bool CWin32Thread::SetPriority(std::int32_t priority)
{
    if (priority == m_priority)
    {
        return true;
    }
    m_priority = priority;
    const pid_t systemThreadId = m_systemThreadId;
    if (systemThreadId == 0 || !IsRunning())
    {
        return true;
    }
    return ApplyPriority(systemThreadId, m_baseNice, priority);
}

bool CWin32Thread::IsRunning()
{
    VALIDATE_POINTER_VX_v2(m_running.get(), 1);
    return m_running->Get();
}

bool CWin32Thread::Wait(std::int32_t timeoutMs)
{
    try
    {
        if (!IsRunning())
        {
            return true;
        }
        if (!m_finished)
        {
            return false;
        }
        return m_finished->Wait(timeoutMs);
    }
    catch (CError* cause)
    {
        CError* error = NewError<CPlatformError>(cause, "Win32Thread", __LINE__,
                                                 "Unable to wait for a thread to finish.");
        error->Log();
        error->Report();
        delete error;
    }
    catch (...)
    {
        CError* error = NewError<CPlatformError>(
            nullptr, "Win32Thread", __LINE__, "Unable to wait for a thread to finish.  Unknown Exception.");
        error->Log();
        error->Report();
        delete error;
    }
    return false;
}

void CWin32Thread::SetName(const char* name)
{
    m_name = name ? name : "";
}

std::int32_t CWin32Thread::GetThreadId()
{
    return m_threadNumber;
}

bool CWin32Thread::IsStopRequested()
{
    return m_stopRequested;
}

std::uint32_t CWin32Thread::GetExitCode()
{
    return m_exitCode;
}
