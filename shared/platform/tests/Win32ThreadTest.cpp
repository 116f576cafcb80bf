#include "shared/platform/IPlatformThread.h"
#include "shared/platform/PlatformError.h"
#include "shared/platform/PlatformFactory.h"
#include "shared/system/tests/TestRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace
{
CRefPtr<IPlatformThread> NewThread()
{
    return CPlatformFactory::GetSingleton()->CreateThread();
}

std::uint32_t ReturnSeven(void*)
{
    return 7;
}

std::uint32_t RaiseFrameworkError(void*)
{
    throw NewError<CError>(nullptr, "Win32ThreadTest", __LINE__, "scan buffer lost");
}

// Holds its thread until the test opens the gate; never looks at the stop request.
std::uint32_t WaitAtGate(void* gate)
{
    static_cast<IPlatformTrigger*>(gate)->Wait(10000);
    return 1;
}

// A well-behaved worker loop.
std::uint32_t WorkUntilStopped(void* rounds)
{
    while (!PlatformThreadStopRequested())
    {
        ++*static_cast<std::atomic<int>*>(rounds);
        std::this_thread::sleep_for(1ms);
    }
    return 2;
}

std::uint32_t ReadNice(void* nice)
{
    errno = 0;
    *static_cast<int*>(nice) = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return 0;
}
} // namespace

TEST(Win32ThreadTest, NeverStartedThreadHasNothingToWaitFor)
{
    CRefPtr<IPlatformThread> thread = NewThread();
    EXPECT_FALSE(thread->IsRunning());
    EXPECT_TRUE(thread->Wait(0));
    EXPECT_TRUE(thread->Terminate());
}

TEST(Win32ThreadTest, FunctionResultBecomesTheExitCode)
{
    CRefPtr<IPlatformThread> thread = NewThread();
    thread->Start(&ReturnSeven, nullptr);
    ASSERT_TRUE(thread->Wait(5000));
    EXPECT_FALSE(thread->IsRunning());
    EXPECT_TRUE(thread->Wait(0));
    EXPECT_EQ(7u, thread->GetExitCode());
    EXPECT_TRUE(thread->Terminate());
}

TEST(Win32ThreadTest, SecondStartWhileRunningIsRefusedThenAllowedAfterTheEnd)
{
    CRefPtr<IPlatformThread> thread = NewThread();
    std::unique_ptr<IPlatformTrigger> gate = CPlatformFactory::GetSingleton()->CreateEvent();
    thread->Start(&WaitAtGate, gate.get());
    try
    {
        thread->Start(&ReturnSeven, nullptr);
        ADD_FAILURE() << "a running thread object started a second function";
    }
    catch (CError* error)
    {
        EXPECT_STREQ("CPlatformError", error->GetKey());
        EXPECT_STREQ("Unable to spawn a CWin32Thread.  This thread object is already running a thread.",
                     error->GetMessage());
        delete error;
    }
    gate->Set();
    ASSERT_TRUE(thread->Wait(5000));
    EXPECT_EQ(1u, thread->GetExitCode());
    thread->Start(&ReturnSeven, nullptr);
    ASSERT_TRUE(thread->Wait(5000));
    EXPECT_EQ(7u, thread->GetExitCode());
}

TEST(Win32ThreadTest, RaisingFunctionIsQuarantinedAsABackgroundThreadCrash)
{
    CScopedTestRegistry registry;
    CRefPtr<IPlatformThread> thread = NewThread();
    thread->Start(&RaiseFrameworkError, nullptr);
    ASSERT_TRUE(thread->Wait(5000));
    EXPECT_FALSE(thread->IsRunning());
    EXPECT_EQ(PLATFORM_THREAD_CRASHED, thread->GetExitCode());
    SHandledError crash;
    ASSERT_TRUE(registry.Errors().WaitForTopic("BackgroundThreadCrash", crash, 5000));
    EXPECT_EQ(2, crash.severity); // "quarantine"
    EXPECT_EQ("CPlatformError", crash.key);
    EXPECT_EQ("Error in CWin32ThreadMethod.", crash.message);
    EXPECT_EQ("scan buffer lost", crash.rootMessage);
}

TEST(Win32ThreadTest, TerminateStopsACooperativeThread)
{
    CRefPtr<IPlatformThread> thread = NewThread();
    std::atomic<int> rounds{0};
    thread->Start(&WorkUntilStopped, &rounds);
    while (rounds == 0)
    {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(thread->Terminate(5000));
    EXPECT_FALSE(thread->IsRunning());
    EXPECT_EQ(2u, thread->GetExitCode());
}

TEST(Win32ThreadTest, TerminateGivesUpOnAThreadThatDoesNotStop)
{
    CRefPtr<IPlatformThread> thread = NewThread();
    std::unique_ptr<IPlatformTrigger> gate = CPlatformFactory::GetSingleton()->CreateEvent();
    thread->Start(&WaitAtGate, gate.get());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(thread->Terminate(50));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // Not killed: it still runs, and is told to stop.
    EXPECT_TRUE(thread->IsRunning());
    EXPECT_TRUE(thread->IsStopRequested());
    gate->Set();
    EXPECT_TRUE(thread->Wait(5000));
    EXPECT_EQ(1u, thread->GetExitCode());
}

TEST(Win32ThreadTest, PriorityBeforeStartAppliesToTheNewThread)
{
    errno = 0;
    const int ownNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    ASSERT_EQ(0, errno);
    CRefPtr<IPlatformThread> thread = NewThread();
    EXPECT_TRUE(thread->SetPriority(-1)); // below normal
    EXPECT_TRUE(thread->SetPriority(-1));
    int threadNice = -100;
    thread->Start(&ReadNice, &threadNice);
    ASSERT_TRUE(thread->Wait(5000));
    EXPECT_EQ(std::min(ownNice + 5, 19), threadNice);
}
