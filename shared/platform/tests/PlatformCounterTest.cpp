#include "shared/platform/PlatformCounter.h"
#include "shared/platform/PlatformCounterError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace
{
using namespace std::chrono_literals;

struct WaitResult
{
    std::int32_t value;
    bool timedOut;
};

class PlatformCounterTest : public ::testing::Test
{
protected:
    // Starts a waiter and returns once its condition is registered (or was met at once).
    std::future<WaitResult> StartWaiter(std::int32_t target, std::int32_t kind, std::int32_t timeoutMs)
    {
        const std::size_t before = m_counter.GetWaiterCount();
        auto waiter = std::async(std::launch::async,
                                 [=, this]
                                 {
                                     WaitResult result{};
                                     result.value = m_counter.WaitForCondition(target, kind, timeoutMs,
                                                                               &result.timedOut);
                                     return result;
                                 });
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (m_counter.GetWaiterCount() == before && waiter.wait_for(0s) != std::future_status::ready &&
               std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(1ms);
        }
        return waiter;
    }

    static bool Woke(std::future<WaitResult>& waiter, std::chrono::milliseconds within = 5s)
    {
        return waiter.wait_for(within) == std::future_status::ready;
    }

    CPlatformCounter m_counter;
};
} // namespace

TEST_F(PlatformCounterTest, MetConditionReturnsAtOnceAndRegistersNothing)
{
    m_counter.SetCounter(5);
    bool timedOut = true;
    EXPECT_EQ(5, m_counter.WaitForCondition(5, eCounterEqual, PLATFORM_WAIT_INFINITE, &timedOut));
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(0u, m_counter.GetWaiterCount());
}

TEST_F(PlatformCounterTest, KindsCompareWithTheTarget)
{
    struct Case
    {
        std::int32_t kind;
        std::int32_t value;
        bool met;
    };
    const Case cases[] = {
        {eCounterEqual, 3, true},        {eCounterEqual, 4, false},      {eCounterLess, 2, true},
        {eCounterLess, 3, false},        {eCounterLessOrEqual, 3, true}, {eCounterLessOrEqual, 4, false},
        {eCounterGreater, 4, true},      {eCounterGreater, 3, false},    {eCounterGreaterToo, 3, false},
        {eCounterGreaterToo, -5, false}, {eCounterGreaterToo, 4, true},
    };
    for (const Case& c : cases)
    {
        CPlatformCounter counter;
        counter.SetCounter(c.value);
        bool timedOut = false;
        counter.WaitForCondition(3, c.kind, 0, &timedOut);
        EXPECT_EQ(c.met, !timedOut) << "kind " << c.kind << " value " << c.value;
    }
}

TEST_F(PlatformCounterTest, GreaterWaitsUntilTheValueExceedsTheTarget)
{
    m_counter.SetCounter(3);
    auto waiter = StartWaiter(3, eCounterGreaterToo, 10000);
    m_counter.IncrementCounter(0);
    EXPECT_FALSE(Woke(waiter, 50ms));
    EXPECT_EQ(4, m_counter.IncrementCounter(1));
    ASSERT_TRUE(Woke(waiter));
    EXPECT_EQ(4, waiter.get().value);
}

TEST_F(PlatformCounterTest, InvalidKindIsReportedAndTheCounterStaysUsable)
{
    for (std::int32_t kind : {5, -1})
    {
        try
        {
            m_counter.WaitForCondition(0, kind, 0);
            ADD_FAILURE() << "kind " << kind << " was accepted";
        }
        catch (CError* error)
        {
            EXPECT_STREQ("CPlatformCounterError", error->GetKey());
            EXPECT_STREQ("Error occurred waiting for a condition.", error->GetMessage());
            EXPECT_STREQ(
                "Invalid Counter Wait Condition encounterd while determining if the condition is met.",
                error->GetRootCause()->GetMessage());
            delete error;
        }
    }
    EXPECT_EQ(1, m_counter.IncrementCounter(1));
    EXPECT_EQ(0u, m_counter.GetWaiterCount());
}

TEST_F(PlatformCounterTest, SetCounterWakesNobodyButTheNextChangeDoes)
{
    auto waiter = StartWaiter(10, eCounterEqual, 10000);
    m_counter.SetCounter(10);
    EXPECT_FALSE(Woke(waiter, 50ms));
    m_counter.IncrementCounter(0);
    ASSERT_TRUE(Woke(waiter));
    EXPECT_EQ(10, waiter.get().value);
}

TEST_F(PlatformCounterTest, DecrementBelowZeroWakesALessWaiter)
{
    auto waiter = StartWaiter(0, eCounterLess, 10000);
    EXPECT_EQ(-1, m_counter.DecrementCounter(1));
    ASSERT_TRUE(Woke(waiter));
    EXPECT_EQ(-1, waiter.get().value);
}

TEST_F(PlatformCounterTest, OneChangeWakesOnlyTheFirstRegisteredWaiter)
{
    auto first = StartWaiter(0, eCounterGreater, 10000);
    auto second = StartWaiter(0, eCounterGreater, 10000);
    ASSERT_EQ(2u, m_counter.GetWaiterCount());
    m_counter.IncrementCounter(1);
    ASSERT_TRUE(Woke(first));
    EXPECT_EQ(1, first.get().value);
    EXPECT_FALSE(Woke(second, 50ms));
    m_counter.IncrementCounter(1);
    ASSERT_TRUE(Woke(second));
    EXPECT_EQ(2, second.get().value);
}

TEST_F(PlatformCounterTest, TimeOutIsToldApartFromAMetValueOfZero)
{
    bool timedOut = false;
    EXPECT_EQ(0, m_counter.WaitForCondition(7, eCounterEqual, 20, &timedOut));
    EXPECT_TRUE(timedOut);

    m_counter.SetCounter(1);
    auto waiter = StartWaiter(0, eCounterEqual, 10000);
    m_counter.DecrementCounter(1);
    ASSERT_TRUE(Woke(waiter));
    const WaitResult result = waiter.get();
    EXPECT_EQ(0, result.value);
    EXPECT_FALSE(result.timedOut);
}

TEST_F(PlatformCounterTest, TimedOutWaiterDoesNotSwallowTheNextChange)
{
    auto early = StartWaiter(0, eCounterGreater, 30);
    auto late = StartWaiter(0, eCounterGreater, 10000);
    ASSERT_TRUE(Woke(early));
    EXPECT_TRUE(early.get().timedOut);
    EXPECT_EQ(1u, m_counter.GetWaiterCount());

    m_counter.IncrementCounter(1);
    ASSERT_TRUE(Woke(late, 2s));
    const WaitResult result = late.get();
    EXPECT_EQ(1, result.value);
    EXPECT_FALSE(result.timedOut);
}
