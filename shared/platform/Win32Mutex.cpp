#include "shared/platform/Win32Mutex.h"

#include "shared/platform/PlatformError.h"

#include <cerrno>
#include <ctime>
#include <unistd.h>

namespace
{
timespec DeadlineAfter(std::int32_t timeoutMs)
{
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

pid_t CurrentThread()
{
    thread_local const pid_t id = gettid();
    return id;
}
} // namespace

CWin32Mutex::CWin32Mutex()
{
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0)
    {
        return;
    }
    m_valid = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
              pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
              pthread_mutex_init(&m_mutex, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
}

CWin32Mutex::~CWin32Mutex()
{
    if (!m_valid)
    {
        return;
    }
    // A robust mutex sits on its owner's robust list while held; give back every level this thread
    // still holds so that the kernel never touches the freed memory when the thread ends.
    if (m_owner == CurrentThread())
    {
        for (; m_depth > 0; --m_depth)
        {
            pthread_mutex_unlock(&m_mutex);
        }
    }
    pthread_mutex_destroy(&m_mutex);
}

bool CWin32Mutex::Lock(std::int32_t timeoutMs)
{
    if (!m_valid)
    {
        return false;
    }
    int result = 0;
    if (timeoutMs < 0)
    {
        result = pthread_mutex_lock(&m_mutex);
    }
    else if (timeoutMs == 0)
    {
        result = pthread_mutex_trylock(&m_mutex);
    }
    else
    {
        const timespec deadline = DeadlineAfter(timeoutMs);
        result = pthread_mutex_clocklock(&m_mutex, CLOCK_MONOTONIC, &deadline);
    }
    if (result == EOWNERDEAD)
    {
        // The caller owns the mutex now, once; make it usable again for everybody after this owner.
        pthread_mutex_consistent(&m_mutex);
        m_owner = CurrentThread();
        m_depth = 1;
        throw NewError<CPlatformError>(nullptr, "Win32Mutex", __LINE__, "CWin32Mutex was abandoned");
    }
    if (result != 0)
    {
        return false;
    }
    m_owner = CurrentThread();
    ++m_depth;
    return true;
}

void CWin32Mutex::Unlock()
{
    if (!m_valid)
    {
        return;
    }
    int result = EPERM;
    if (m_owner == CurrentThread())
    {
        if (--m_depth == 0)
        {
            m_owner = 0;
        }
        result = pthread_mutex_unlock(&m_mutex);
    }
    if (result == 0)
    {
        return;
    }
    if (result == EPERM)
    {
        CError* warning = NewError<CError>(nullptr, "Win32Mutex", __LINE__,
                                           "Unable to unlock a mutex that was not owned by caller.");
        CError::HandleAndDelete(warning, eSeveritySilent, "Win32Mutex");
        return;
    }
    throw NewError<CPlatformError>(nullptr, "Win32Mutex", __LINE__,
                                   "Error unlocking the mutex - dwResult = %d", result);
}
