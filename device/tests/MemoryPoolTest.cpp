#include "device/MemoryPool.h"
#include "framework/ui_framework/RefPtr.h"
#include "shared/system/tests/RaisedError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

TEST(MemoryPoolTest, HandsOutTheLowestFreeSlotAndKeepsItsBuffer)
{
    CRefPtr<CMemoryPool> pool = new CMemoryPool(2, 64);
    std::uint32_t first = 99;
    std::uint32_t second = 99;
    std::uint8_t* a = pool->Allocate(first);
    std::uint8_t* b = pool->Allocate(second);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 1u);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(pool->IsFull());
    std::uint32_t none = 99;
    EXPECT_EQ(pool->Allocate(none), nullptr);

    pool->Free(0);
    EXPECT_FALSE(pool->IsFull());
    std::uint32_t again = 99;
    EXPECT_EQ(pool->Allocate(again), a);
    EXPECT_EQ(again, 0u);
}

TEST(MemoryPoolTest, IgnoresStrayFreesAndRefusesASecondFreeOfASlot)
{
    CRefPtr<CMemoryPool> pool = new CMemoryPool(3, 16);
    pool->Free(0); // an empty pool has nothing to take back
    std::uint32_t index = 0;
    ASSERT_TRUE(pool->Allocate(index));
    ASSERT_TRUE(pool->Allocate(index));
    pool->Free(3); // past the pool
    EXPECT_EQ(pool->GetInUseCount(), 2u);

    pool->Free(1);
    auto error = Raised<CMemoryPoolError>([&] { pool->Free(1); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->GetKey(), "CMemoryPoolError");
    // Counted twice, the freed slot would later go to two owners at once.
    EXPECT_EQ(pool->GetInUseCount(), 1u);
    std::uint32_t a = 9;
    std::uint32_t b = 9;
    ASSERT_TRUE(pool->Allocate(a));
    ASSERT_TRUE(pool->Allocate(b));
    EXPECT_NE(a, b);
    EXPECT_TRUE(pool->IsFull());
}

TEST(MemoryPoolTest, GrowsButNeverShrinks)
{
    struct SCase
    {
        std::uint32_t resizeTo;
        bool allocateFirst;
        std::uint32_t slots;
    };
    for (const SCase& c : {SCase{1, true, 2}, SCase{5, false, 5}, SCase{4, true, 4}})
    {
        CRefPtr<CMemoryPool> pool = new CMemoryPool(2, 8);
        std::uint32_t index = 0;
        if (c.allocateFirst)
        {
            ASSERT_TRUE(pool->Allocate(index));
            ASSERT_TRUE(pool->Allocate(index));
        }
        pool->Resize(c.resizeTo);
        EXPECT_EQ(pool->GetSlotCount(), c.slots);
        std::set<std::uint32_t> handedOut;
        while (pool->Allocate(index))
        {
            handedOut.insert(index);
        }
        EXPECT_EQ(handedOut.size(), c.slots - (c.allocateFirst ? 2u : 0u));
        EXPECT_TRUE(handedOut.empty() || *handedOut.rbegin() < c.slots);
    }
}

TEST(MemoryPoolTest, ReleasingFreeBuffersLeavesSlotsInUseAlone)
{
    CRefPtr<CMemoryPool> pool = new CMemoryPool(2, 32);
    std::uint32_t kept = 0;
    std::uint32_t released = 0;
    std::uint8_t* keptBuffer = pool->Allocate(kept);
    ASSERT_TRUE(pool->Allocate(released));
    std::memset(keptBuffer, 0xA5, 32);
    pool->Free(released);
    pool->ReleaseFreeBuffers();
    EXPECT_TRUE(std::all_of(keptBuffer, keptBuffer + 32, [](std::uint8_t b) { return b == 0xA5; }));
    std::uint32_t index = 9;
    EXPECT_TRUE(pool->Allocate(index));
    EXPECT_EQ(index, released);
}

TEST(MemoryPoolTest, ConcurrentAllocationsNeverShareASlot)
{
    CRefPtr<CMemoryPool> pool = new CMemoryPool(64, 8);
    std::vector<std::vector<std::uint32_t>> taken(4);
    std::vector<std::thread> threads;
    for (auto& mine : taken)
    {
        threads.emplace_back(
            [&pool, &mine]
            {
                std::uint32_t index = 0;
                while (pool->Allocate(index))
                {
                    mine.push_back(index);
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    std::set<std::uint32_t> all;
    std::size_t count = 0;
    for (const auto& mine : taken)
    {
        all.insert(mine.begin(), mine.end());
        count += mine.size();
    }
    EXPECT_EQ(count, 64u);
    EXPECT_EQ(all.size(), 64u);
    EXPECT_EQ(*all.rbegin(), 63u);
}
