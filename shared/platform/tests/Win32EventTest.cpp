#include "shared/platform/Win32Event.h"
#include "shared/platform/PlatformFactory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace std::chrono_literals;

TEST(Win32EventTest, StaysSetForEveryWaiterUntilReset)
{
    std::unique_ptr<IPlatformTrigger> event = CPlatformFactory::GetSingleton()->CreateEvent();
    EXPECT_FALSE(event->Wait(0));
    event->Set();
    EXPECT_TRUE(event->Wait(0));
    EXPECT_TRUE(event->Wait(PLATFORM_WAIT_INFINITE));
    event->Reset();
    EXPECT_FALSE(event->Wait(10));
}

TEST(Win32EventTest, SetReleasesAllWaiters)
{
    std::unique_ptr<IPlatformTrigger> event = CPlatformFactory::GetSingleton()->CreateEvent();
    auto first = std::async(std::launch::async, [&] { return event->Wait(10000); });
    auto second = std::async(std::launch::async, [&] { return event->Wait(10000); });
    event->Set();
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
}

TEST(Win32EventTest, DestructionReleasesWaitersWithTrue)
{
    auto event = std::make_unique<CWin32Event>();
    CWin32Event* waitedOn = event.get();
    auto waiter =
        std::async(std::launch::async, [waitedOn] { return waitedOn->Wait(PLATFORM_WAIT_INFINITE); });
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (event->GetWaiterCount() == 0 && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(1, event->GetWaiterCount());
    event.reset();
    ASSERT_EQ(std::future_status::ready, waiter.wait_for(5s));
    EXPECT_TRUE(waiter.get());
}
