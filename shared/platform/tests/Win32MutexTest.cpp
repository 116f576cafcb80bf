#include "shared/platform/PlatformError.h"
#include "shared/platform/PlatformFactory.h"
#include "shared/system/tests/TestRegistry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace std::chrono_literals;

namespace
{
std::unique_ptr<IPlatformLock> NewMutex()
{
    return CPlatformFactory::GetSingleton()->CreateMutex();
}

// Takes the mutex on another thread and keeps it until released.
class COtherOwner
{
public:
    explicit COtherOwner(IPlatformLock& mutex)
        : m_thread(
              [&]
              {
                  mutex.Lock(PLATFORM_WAIT_INFINITE);
                  m_locked.set_value();
                  m_release.get_future().wait();
                  mutex.Unlock();
              })
    {
        m_locked.get_future().wait();
    }
    COtherOwner(const COtherOwner&) = delete;
    COtherOwner& operator=(const COtherOwner&) = delete;
    ~COtherOwner()
    {
        m_release.set_value();
        m_thread.join();
    }

private:
    std::promise<void> m_locked;
    std::promise<void> m_release;
    std::thread m_thread;
};
} // namespace

TEST(Win32MutexTest, IsReentrantForItsOwner)
{
    std::unique_ptr<IPlatformLock> mutex = NewMutex();
    ASSERT_TRUE(mutex->Lock(0));
    ASSERT_TRUE(mutex->Lock(0));
    mutex->Unlock();
    // Still held once: another thread cannot take it.
    EXPECT_FALSE(std::async(std::launch::async, [&] { return mutex->Lock(0); }).get());
    mutex->Unlock();
    EXPECT_TRUE(std::async(std::launch::async,
                           [&]
                           {
                               const bool locked = mutex->Lock(0);
                               mutex->Unlock();
                               return locked;
                           })
                    .get());
}

TEST(Win32MutexTest, TimedLockGivesUpAfterItsTimeOut)
{
    std::unique_ptr<IPlatformLock> mutex = NewMutex();
    COtherOwner owner(*mutex);
    EXPECT_FALSE(mutex->Lock(0));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(mutex->Lock(50));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 45ms);
    EXPECT_LT(waited, 2s);
}

TEST(Win32MutexTest, OwnerEndingWithoutUnlockIsReportedAsAbandoned)
{
    std::unique_ptr<IPlatformLock> mutex = NewMutex();
    std::thread([&] { mutex->Lock(PLATFORM_WAIT_INFINITE); }).join();
    try
    {
        mutex->Lock(1000);
        FAIL() << "the abandoned mutex was taken silently";
    }
    catch (CError* error)
    {
        EXPECT_STREQ("CPlatformError", error->GetKey());
        EXPECT_STREQ("CWin32Mutex was abandoned", error->GetMessage());
        delete error;
    }
    // The caller owns it now and can hand it on.
    mutex->Unlock();
    EXPECT_TRUE(std::async(std::launch::async,
                           [&]
                           {
                               const bool locked = mutex->Lock(1000);
                               mutex->Unlock();
                               return locked;
                           })
                    .get());
}

TEST(Win32MutexTest, UnlockByANonOwnerIsOnlyAWarning)
{
    CScopedTestRegistry registry;
    std::unique_ptr<IPlatformLock> mutex = NewMutex();
    COtherOwner owner(*mutex);
    EXPECT_NO_THROW(mutex->Unlock());
    EXPECT_FALSE(mutex->Lock(0));
    SHandledError warning;
    ASSERT_TRUE(registry.Errors().WaitForTopic("Win32Mutex", warning, 0));
    EXPECT_EQ(4, warning.severity);
    EXPECT_EQ("Unable to unlock a mutex that was not owned by caller.", warning.message);
}
