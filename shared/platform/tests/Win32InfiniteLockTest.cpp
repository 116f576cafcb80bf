#include "shared/platform/PlatformFactory.h"

#include <gtest/gtest.h>

#include <future>

TEST(Win32InfiniteLockTest, TryLockSucceedsOnlyForTheOwner)
{
    std::unique_ptr<IPlatformInfiniteLock> lock = CPlatformFactory::GetSingleton()->CreateInfiniteLock();
    lock->Lock();
    EXPECT_TRUE(lock->TryLock());
    EXPECT_FALSE(std::async(std::launch::async, [&] { return lock->TryLock(); }).get());
    lock->Unlock();
    lock->Unlock();
    EXPECT_TRUE(std::async(std::launch::async,
                           [&]
                           {
                               const bool entered = lock->TryLock();
                               if (entered)
                               {
                                   lock->Unlock();
                               }
                               return entered;
                           })
                    .get());
}
