#include "shared/datastructures/HashMap.h"
#include "shared/datastructures/HashKey.h"
#include "shared/datastructures/tests/IndexTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
using IntMap = HashMap<std::int32_t, std::int32_t>;
using RefMap = HashMap<std::uint32_t, CRefPtr<CCounted>>;

int SameInt(const std::int32_t& a, const std::int32_t& b)
{
    return a == b;
}

std::uint32_t ThrowingHash(const std::int32_t&)
{
    throw new CError(nullptr, "hash failed");
}

std::uint32_t IdModulo2020(const std::uint32_t& id)
{
    return id % 2020u;
}

TEST(HashMapTest, LoadFactorOutsideTheOpenUnitIntervalBecomesThreeQuarters)
{
    struct SCase
    {
        float given;
        float used;
        std::uint32_t threshold;
    };
    const SCase cases[] = {
        {0.0f, 0.75f, 96}, {1.0f, 0.75f, 96}, {1.5f, 0.75f, 96}, {-0.5f, 0.75f, 96}, {0.5f, 0.5f, 64}};
    for (const SCase& c : cases)
    {
        IntMap map(128, c.given, &HashIntKey, &IntKeyEqual, &SameInt);
        EXPECT_FLOAT_EQ(map.GetLoadFactor(), c.used) << c.given;
        EXPECT_EQ(map.GetThreshold(), c.threshold) << c.given;
    }
}

TEST(HashMapTest, GrowsToTwiceTheBucketsPlusOneWhenTheThresholdIsReached)
{
    IntMap map(128, 0.75f, &HashIntKey, &IntKeyEqual, &SameInt);
    struct SStep
    {
        std::int32_t keys;
        std::uint32_t buckets;
        std::uint32_t threshold;
    };
    // The 96th key is stored in place; the 97th, 193rd and 387th each grow the map first.
    const SStep steps[] = {{96, 128, 96}, {97, 257, 192}, {192, 257, 192}, {193, 515, 386}, {387, 1031, 773}};
    std::int32_t stored = 0;
    for (const SStep& step : steps)
    {
        for (; stored < step.keys; ++stored)
        {
            map.Put(stored * 7, stored);
        }
        EXPECT_EQ(map.GetBucketCount(), step.buckets) << step.keys;
        EXPECT_EQ(map.GetThreshold(), step.threshold) << step.keys;
        EXPECT_EQ(map.GetCount(), static_cast<std::uint32_t>(step.keys));
    }
    for (std::int32_t key = 0; key < stored; ++key)
    {
        ASSERT_EQ(map.Find(key * 7), key);
    }
}

TEST(HashMapTest, RegistryShapedMapGrowsAtItsHundredNinetyThirdId)
{
    // Built without a hash function; the registry installs id modulo 2020 before first use.
    RefMap map(256, 0.75f, nullptr, &IntKeyEqual, &SamePointer<CCounted>);
    map.SetHashFunction(&IdModulo2020);
    for (std::uint32_t id = 1; id <= 192; ++id)
    {
        map.Put(id * 1000, MakeCounted(static_cast<int>(id)));
    }
    EXPECT_EQ(map.GetBucketCount(), 256u);
    map.Put(193000, MakeCounted(193));
    EXPECT_EQ(map.GetBucketCount(), 513u);
    EXPECT_EQ(map.GetThreshold(), 384u);
    for (std::uint32_t id = 1; id <= 193; ++id)
    {
        CRefPtr<CCounted> found = map.Find(id * 1000);
        ASSERT_TRUE(found) << id;
        EXPECT_EQ(found->GetValue(), static_cast<int>(id));
    }
}

TEST(HashMapTest, WithoutOrWithAFailingHashEveryKeyLivesInOneChainAndIsStillFound)
{
    IntMap unhashed(128, 0.75f, nullptr, &IntKeyEqual, &SameInt);
    IntMap failing(128, 0.75f, &ThrowingHash, &IntKeyEqual, &SameInt);
    for (IntMap* map : {&unhashed, &failing})
    {
        for (std::int32_t key = 0; key < 300; ++key)
        {
            map->Put(key, -key);
        }
        map->Remove(150);
        EXPECT_EQ(map->GetCount(), 299u);
        EXPECT_FALSE(map->Contains(150));
        EXPECT_EQ(map->Find(150), 0);
        EXPECT_EQ(map->Find(299), -299);
        EXPECT_EQ(map->Find(0), 0);
        EXPECT_TRUE(map->Contains(0));
    }
}

TEST(HashMapTest, InstallingAHashFunctionKeepsEarlierEntriesReachable)
{
    RefMap map(256, 0.75f, nullptr, &IntKeyEqual, &SamePointer<CCounted>);
    map.Put(4613, MakeCounted(1));
    map.Put(4614, MakeCounted(2));
    map.SetHashFunction(&IdModulo2020);
    ASSERT_TRUE(map.Find(4613));
    EXPECT_EQ(map.Find(4614)->GetValue(), 2);
    map.Remove(4613);
    EXPECT_FALSE(map.Contains(4613));
    EXPECT_EQ(map.GetCount(), 1u);
}

TEST(HashMapTest, StoredReferencesAreReleasedWhenReplacedRemovedOrCleared)
{
    int destroyed = 0;
    {
        RefMap map(4, 0.75f, &HashIntKey, &IntKeyEqual, &SamePointer<CCounted>);
        CRefPtr<CCounted> first = MakeCounted(1, &destroyed);
        map.Put(1, first);
        EXPECT_EQ(first->GetRefCount(), 2);
        map.Put(1, MakeCounted(2, &destroyed));
        EXPECT_EQ(first->GetRefCount(), 1);
        EXPECT_EQ(map.GetCount(), 1u);
        EXPECT_EQ(map.Find(1)->GetValue(), 2);

        map.Put(2, MakeCounted(3, &destroyed));
        map.Remove(2);
        EXPECT_EQ(destroyed, 1);
        map.Remove(2); // absent: nothing happens
        EXPECT_EQ(map.GetCount(), 1u);

        for (std::uint32_t key = 10; key < 20; ++key)
        {
            map.Put(key, MakeCounted(static_cast<int>(key), &destroyed));
        }
        const std::uint32_t buckets = map.GetBucketCount();
        map.RemoveAll();
        EXPECT_EQ(destroyed, 12);
        EXPECT_EQ(map.GetCount(), 0u);
        EXPECT_EQ(map.GetBucketCount(), buckets);
        map.Put(5, MakeCounted(5, &destroyed));
    }
    EXPECT_EQ(destroyed, 14); // the map released the last stored value, and `first` went with the scope
}

TEST(HashMapTest, MapWithoutKeyComparisonIsRefused)
{
    std::unique_ptr<CError> error = Raised([] { IntMap map(128, 0.75f, &HashIntKey, nullptr, &SameInt); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->GetKey(), "CIndexError");
}

TEST(HashMapTest, ConcurrentPutsFindsAndRemovesLoseNothing)
{
    // Starts small so that several threads meet the growth threshold together.
    IntMap map(8, 0.75f, &HashIntKey, &IntKeyEqual, &SameInt);
    constexpr std::int32_t kThreads = 8;
    constexpr std::int32_t kKeys = 2000;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (std::int32_t t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&map, &mismatches, t]
            {
                const std::int32_t base = t * 100000;
                for (std::int32_t i = 0; i < kKeys; ++i)
                {
                    map.Put(base + i, i);
                    // A key every thread writes: replacing must never add a second entry.
                    map.Put(-1, t);
                }
                for (std::int32_t i = 0; i < kKeys; ++i)
                {
                    if (map.Find(base + i) != i)
                    {
                        ++mismatches;
                    }
                }
                for (std::int32_t i = 0; i < kKeys; i += 2)
                {
                    map.Remove(base + i);
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(map.GetCount(), static_cast<std::uint32_t>(kThreads * kKeys / 2 + 1));
    for (std::int32_t t = 0; t < kThreads; ++t)
    {
        for (std::int32_t i = 0; i < kKeys; ++i)
        {
            ASSERT_EQ(map.Contains(t * 100000 + i), i % 2 == 1) << t << " " << i;
        }
    }
    EXPECT_TRUE(map.Contains(-1));
    // Growth happened under contention, yet only as far as the count required.
    EXPECT_LE(map.GetThreshold(), 2 * (kThreads * kKeys + 1u));
}
} // namespace
