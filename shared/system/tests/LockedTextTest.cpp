#include "shared/system/LockedText.h"

#include "shared/platform/PlatformFactory.h"
#include "shared/system/ValidatePointer.h"
#include "shared/system/tests/TestRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{
TEST(LockedTextTest, BehavesAsAText)
{
    CLockedText text("abc");
    EXPECT_STREQ("abc", text.GetText());
    text.Append("def");
    EXPECT_EQ('f', text.GetAt(5));
    text.SetText("xyz", 0);
    EXPECT_STREQ("xyz", text.GetText());
    CLockedText empty;
    EXPECT_EQ(nullptr, empty.GetText());
    empty = text;
    EXPECT_STREQ("xyz", empty.GetText());
    empty = "plain";
    EXPECT_STREQ("plain", empty.GetText());
}

TEST(LockedTextTest, ConcurrentAppendsLoseNothing)
{
    CLockedText text;
    constexpr int kThreads = 4;
    constexpr int kAppends = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&text]
            {
                for (int i = 0; i < kAppends; ++i)
                {
                    text.Append("x");
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(static_cast<std::size_t>(kThreads * kAppends), text.GetLength());
}

TEST(LockedTextTest, LocalLockKeepsOtherThreadsOut)
{
    CLockedText text("before");
    std::atomic<bool> written{false};
    std::unique_ptr<CTextLocalLock> lock(text.CreateLocalLock());
    std::thread writer(
        [&]
        {
            text.SetText("after");
            written = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(written);
    // The section is re-entrant for its owner.
    EXPECT_STREQ("before", text.GetText());
    lock.reset();
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_STREQ("after", text.GetText());
}

// A factory that cannot make critical sections.
class CFactoryWithoutLocks : public CPlatformFactory
{
public:
    std::unique_ptr<IPlatformInfiniteLock> CreateInfiniteLock() override { return nullptr; }
};

TEST(LockedTextTest, WithoutACriticalSectionItReportsAndThenFailsEveryOperation)
{
    CScopedTestRegistry registry;
    CRefPtr<IPlatformFactory> factory = new CFactoryWithoutLocks();
    registry.System().SetPlatformFactory(factory.Get());

    CLockedText text("kept");
    const auto handled = registry.Handled();
    ASSERT_EQ(1u, handled.size());
    EXPECT_EQ("Error constructing CLockedText object", handled[0].message);
    EXPECT_EQ("Error creating locked text lock", handled[0].innerMessage);
    EXPECT_EQ(4, handled[0].severity);
    EXPECT_EQ("CLockedText.Construct", handled[0].topic);
    EXPECT_EQ("LockedText", handled[0].file);

    const auto failsWithNullPointer = [](auto operation)
    {
        try
        {
            operation();
        }
        catch (CNullPointerError* error)
        {
            delete error;
            return true;
        }
        return false;
    };
    EXPECT_TRUE(failsWithNullPointer([&] { (void)text.GetText(); }));
    EXPECT_TRUE(failsWithNullPointer([&] { text.SetText("lost"); }));
    EXPECT_TRUE(failsWithNullPointer([&] { (void)text.GetLength(); }));
}
} // namespace
