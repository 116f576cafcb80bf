#include "shared/platform/Win32Event.h"

#include <chrono>

CWin32Event::~CWin32Event()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_signalled = true;
    m_closing = true;
    m_changed.notify_all();
    // Waiters leave promptly once signalled; the members must outlive them.
    m_changed.wait(lock, [this] { return m_waiters == 0; });
}

bool CWin32Event::Wait(std::int32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_waiters;
    bool signalled = true;
    if (timeoutMs < 0)
    {
        m_changed.wait(lock, [this] { return m_signalled; });
    }
    else
    {
        signalled =
            m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_signalled; });
    }
    --m_waiters;
    if (m_closing && m_waiters == 0)
    {
        m_changed.notify_all();
    }
    return signalled;
}

void CWin32Event::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signalled = false;
}

void CWin32Event::Set()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signalled = true;
    m_changed.notify_all();
}

std::int32_t CWin32Event::GetWaiterCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiters;
}
