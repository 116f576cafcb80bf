#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

// The model's advisory lock: recursive and owned by a thread. The owner may take it again and holds it
// until it has released it as often as it took it.
class CModelLock
{
public:
    CModelLock() = default;
    CModelLock(const CModelLock&) = delete;
    CModelLock& operator=(const CModelLock&) = delete;

    // Waits as long as another thread holds the lock.
    void Lock();
    // Releases one hold of the calling thread; false (nothing changes) when it holds none.
    bool Unlock();
    // True when another thread holds the lock; the owner and any thread while it is free get false.
    bool IsHeldByOtherThread() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::thread::id m_owner;
    long m_depth = 0;
};
