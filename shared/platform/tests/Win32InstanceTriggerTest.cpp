#include "shared/platform/PlatformFactory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace std::chrono_literals;

TEST(Win32InstanceTriggerTest, SignalWithoutWaiterStaysPendingForOneWaiter)
{
    std::unique_ptr<IPlatformInstanceTrigger> trigger =
        CPlatformFactory::GetSingleton()->CreateInstanceTrigger();
    EXPECT_FALSE(trigger->Wait(0));
    trigger->Set();
    trigger->Set(); // a signalled trigger stays one signal
    EXPECT_TRUE(trigger->Wait(0));
    EXPECT_FALSE(trigger->Wait(10));
}

TEST(Win32InstanceTriggerTest, EachSignalReleasesExactlyOneWaiter)
{
    std::unique_ptr<IPlatformInstanceTrigger> trigger =
        CPlatformFactory::GetSingleton()->CreateInstanceTrigger();
    auto first = std::async(std::launch::async, [&] { return trigger->Wait(10000); });
    auto second = std::async(std::launch::async, [&] { return trigger->Wait(10000); });
    trigger->Set();
    // One of the two passes; the other keeps waiting until the next signal.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    int released = 0;
    while (released == 0 && std::chrono::steady_clock::now() < deadline)
    {
        released = (first.wait_for(1ms) == std::future_status::ready) +
                   (second.wait_for(1ms) == std::future_status::ready);
    }
    EXPECT_EQ(1, released);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(1, (first.wait_for(0s) == std::future_status::ready) +
                     (second.wait_for(0s) == std::future_status::ready));
    trigger->Set();
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
}
