#include "shared/system/LocalLock.h"

#include "shared/platform/IPlatformInfiniteLock.h"
#include "shared/platform/IPlatformLock.h"
#include "shared/platform/PlatformFactory.h"
#include "shared/system/ValidatePointer.h"
#include "shared/system/tests/TestRegistry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace
{
class CCountingSection : public IPlatformInfiniteLock
{
public:
    void Lock() override { ++locks; }
    bool TryLock() override { return true; }
    void Unlock() override { ++unlocks; }

    int locks = 0;
    int unlocks = 0;
};

class CScriptedMutex : public IPlatformLock
{
public:
    explicit CScriptedMutex(bool acquires) : m_acquires(acquires) {}
    bool Lock(std::int32_t timeoutMs) override
    {
        ++locks;
        lastTimeout = timeoutMs;
        return m_acquires;
    }
    void Unlock() override { ++unlocks; }

    int locks = 0;
    int unlocks = 0;
    std::int32_t lastTimeout = 0;

private:
    bool m_acquires;
};

TEST(LocalLockTest, SectionIsEnteredAndLeftAsTheFlagsSay)
{
    struct SCase
    {
        bool lockNow;
        bool alreadyHeld;
        int locks;
        int unlocks;
    };
    const SCase cases[] = {
        {true, false, 1, 1},
        // The caller entered the section itself; the scope only leaves it.
        {true, true, 0, 1},
        {false, true, 0, 1},
        {false, false, 0, 0},
    };
    for (const SCase& c : cases)
    {
        CCountingSection section;
        {
            CLocalLock lock(&section, c.lockNow, c.alreadyHeld);
            EXPECT_EQ(c.locks, section.locks);
            EXPECT_EQ(0, section.unlocks);
        }
        EXPECT_EQ(c.locks, section.locks) << c.lockNow << c.alreadyHeld;
        EXPECT_EQ(c.unlocks, section.unlocks) << c.lockNow << c.alreadyHeld;
    }
}

TEST(LocalLockTest, NullSectionRaisesNullPointerError)
{
    try
    {
        CLocalLock lock(nullptr);
        FAIL() << "no error raised";
    }
    catch (CNullPointerError* error)
    {
        std::unique_ptr<CError> owned(error);
        EXPECT_STREQ("CNullPointerError", error->GetKey());
    }
}

TEST(LocalLockTest, TimedLockIsReleasedAtTheEndOfTheScope)
{
    CScriptedMutex mutex(true);
    {
        CLocalLock lock;
        EXPECT_EQ(S_OK, lock.Lock(&mutex, true, 250));
        EXPECT_EQ(1, mutex.locks);
        EXPECT_EQ(250, mutex.lastTimeout);
    }
    EXPECT_EQ(1, mutex.unlocks);
}

TEST(LocalLockTest, TimedLockWithoutLockNowWaitsForNothing)
{
    CScriptedMutex mutex(true);
    {
        CLocalLock lock;
        EXPECT_EQ(S_OK, lock.Lock(&mutex, false, 250));
        CLocalLock withoutMutex;
        EXPECT_EQ(S_OK, withoutMutex.Lock(nullptr, true, 250));
    }
    EXPECT_EQ(0, mutex.locks);
    EXPECT_EQ(0, mutex.unlocks);
}

TEST(LocalLockTest, TimeOutIsReportedAndNotUnlocked)
{
    CScopedTestRegistry registry;
    CScriptedMutex mutex(false);
    {
        CLocalLock lock;
        EXPECT_EQ(E_FAIL, lock.Lock(&mutex, true, 0));
    }
    EXPECT_EQ(0, mutex.unlocks);
    const auto handled = registry.Handled();
    ASSERT_EQ(1u, handled.size());
    EXPECT_EQ("Error setting lock, 0", handled[0].message);
    EXPECT_EQ(4, handled[0].severity);
    EXPECT_EQ("Lock", handled[0].topic);
    EXPECT_EQ("LocalLock", handled[0].file);
}

TEST(LocalLockTest, TimeOutWithoutErrorManagerStillFails)
{
    CScriptedMutex mutex(false);
    CLocalLock lock;
    EXPECT_EQ(E_FAIL, lock.Lock(&mutex, true, 10));
}

TEST(LocalLockTest, MutexHeldByAnotherThreadTimesOut)
{
    CScopedTestRegistry registry;
    std::unique_ptr<IPlatformLock> mutex = CPlatformFactory::GetSingleton()->CreateMutex();
    ASSERT_TRUE(mutex);

    std::promise<void> taken;
    std::promise<void> release;
    std::future<void> releaseSignal = release.get_future();
    std::thread owner(
        [&]
        {
            mutex->Lock(PLATFORM_WAIT_INFINITE);
            taken.set_value();
            releaseSignal.wait_for(std::chrono::seconds(10));
            mutex->Unlock();
        });
    taken.get_future().wait_for(std::chrono::seconds(10));
    {
        CLocalLock lock;
        EXPECT_EQ(E_FAIL, lock.Lock(mutex.get(), true, 0));
    }
    release.set_value();
    owner.join();

    const auto handled = registry.Handled();
    ASSERT_EQ(1u, handled.size());
    EXPECT_EQ("Error setting lock, 0", handled[0].message);

    // Once the owner has gone, the same lock succeeds.
    CLocalLock lock;
    EXPECT_EQ(S_OK, lock.Lock(mutex.get(), true, 1000));
}
} // namespace
