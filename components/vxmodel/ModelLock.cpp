#include "components/vxmodel/ModelLock.h"

void CModelLock::Lock()
{
    std::unique_lock<std::mutex> guard(m_mutex);
    std::thread::id self = std::this_thread::get_id();
    m_released.wait(guard, [&] { return m_depth == 0 || m_owner == self; });
    m_owner = self;
    ++m_depth;
}

bool CModelLock::Unlock()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_depth == 0 || m_owner != std::this_thread::get_id())
        {
            return false;
        }
        if (--m_depth > 0)
        {
            return true;
        }
        m_owner = std::thread::id();
    }
    m_released.notify_all();
    return true;
}

bool CModelLock::IsHeldByOtherThread() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_depth > 0 && m_owner != std::this_thread::get_id();
}
