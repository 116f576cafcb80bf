#include "shared/datastructures/Index.h"
#include "shared/datastructures/HashKey.h"
#include "shared/datastructures/tests/IndexTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

namespace
{
using RefIndex = TIndex<std::int32_t, CRefPtr<CCounted>>;

RefIndex* NewRefIndex()
{
    return new RefIndex(128, 0.75f, &HashIntKey, &IntKeyEqual, &SamePointer<CCounted>);
}

class IndexTest : public ::testing::Test
{
protected:
    std::unique_ptr<RefIndex> m_index{NewRefIndex()};

    void AddKeys(std::initializer_list<std::int32_t> keys)
    {
        for (std::int32_t key : keys)
        {
            m_index->Add(key, MakeCounted(key * 10));
        }
    }
    int ValueAt(std::int32_t position) { return m_index->At(position)->GetValue(); }
};

TEST_F(IndexTest, NinetySeventhKeyGrowsTheMapAndKeepsEveryPosition)
{
    for (std::int32_t key = 0; key < 96; ++key)
    {
        ASSERT_EQ(m_index->Add(1000 - key, MakeCounted(key)), key);
    }
    EXPECT_EQ(m_index->GetBucketCount(), 128u);
    EXPECT_EQ(m_index->Add(5000, MakeCounted(96)), 96);
    EXPECT_EQ(m_index->GetBucketCount(), 257u);
    for (std::int32_t position = 0; position <= 96; ++position)
    {
        ASSERT_EQ(ValueAt(position), position);
    }
    EXPECT_EQ(m_index->KeyAt(0), 1000);
    EXPECT_EQ(m_index->Find(905)->GetValue(), 95);
}

TEST_F(IndexTest, AddingAPresentKeyReplacesItsValueInPlace)
{
    int destroyed = 0;
    m_index->Add(7, MakeCounted(1, &destroyed));
    AddKeys({8, 9});
    EXPECT_EQ(m_index->Add(7, MakeCounted(2)), 0);
    EXPECT_EQ(destroyed, 1); // the old value lost the index's reference
    EXPECT_EQ(m_index->GetCount(), 3);
    EXPECT_EQ(ValueAt(0), 2);
    EXPECT_EQ(m_index->KeyAt(2), 9);
}

TEST_F(IndexTest, BadPositionsRaiseWithThePositionAndTheSubscriptCause)
{
    AddKeys({1, 2, 3});
    for (std::int32_t position : {-1, 3})
    {
        std::unique_ptr<CError> error = Raised([&] { m_index->At(position); });
        ASSERT_TRUE(error);
        EXPECT_STREQ(error->GetKey(), "CIndexError");
        EXPECT_EQ(std::string(error->GetMessage()),
                  "Retrieving the value type at index " + std::to_string(position));
        ASSERT_TRUE(error->GetInnerError());
        EXPECT_STREQ(error->GetInnerError()->GetMessage(),
                     "Invalid subscript given to the TIndex::At method");
        EXPECT_STREQ(error->GetFile(), "Index");

        error = Raised([&] { m_index->KeyAt(position); });
        ASSERT_TRUE(error);
        EXPECT_STREQ(error->GetMessage(), "Invalid subscript given to the TIndex::KeyAt method");
    }
    EXPECT_FALSE(m_index->Find(4)); // an absent key is no failure
}

TEST_F(IndexTest, RemovingClosesTheGapAndKeepsTheOrder)
{
    AddKeys({1, 2, 3, 4});
    m_index->Remove(1);
    EXPECT_EQ(m_index->GetCount(), 3);
    EXPECT_EQ(ValueAt(0), 20);
    EXPECT_EQ(ValueAt(1), 30);
    m_index->RemoveAt(1);
    EXPECT_EQ(m_index->GetCount(), 2);
    EXPECT_EQ(m_index->KeyAt(0), 2);
    EXPECT_EQ(m_index->KeyAt(1), 4);
    EXPECT_FALSE(m_index->HasKey(3));
    EXPECT_EQ(m_index->Add(3, MakeCounted(33)), 2); // new keys always go to the end
}

TEST_F(IndexTest, RemovingAnAbsentKeyOrPositionRaisesAndChangesNothing)
{
    AddKeys({1, 2, 3});
    std::unique_ptr<CError> error = Raised([&] { m_index->Remove(4); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->GetKey(), "CIndexError");
    // Messages are kept on one line: the tabs of the text are left out.
    EXPECT_STREQ(error->GetMessage(),
                 "Tried to remove a key that did not exist inside of the hashmap inside an index.");
    EXPECT_FALSE(error->GetInnerError());
    error = Raised([&] { m_index->RemoveAt(3); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->GetMessage(), "Invalid subscript given to the TIndex::RemoveAt method");
    EXPECT_EQ(m_index->GetCount(), 3);
    EXPECT_EQ(ValueAt(2), 30);
}

TEST_F(IndexTest, RemoveAllEmptiesTheIndex)
{
    int destroyed = 0;
    m_index->Add(1, MakeCounted(1, &destroyed));
    m_index->Add(2, MakeCounted(2, &destroyed));
    m_index->RemoveAll();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(m_index->GetCount(), 0);
    EXPECT_FALSE(m_index->HasKey(1));
    EXPECT_EQ(m_index->Add(2, MakeCounted(2)), 0);
}

TEST_F(IndexTest, SortKeysOrdersPositionsByKeyAndValuesFollowTheirKeys)
{
    AddKeys({5, 2, 9});
    m_index->SortKeys();
    const std::int32_t sorted[] = {2, 5, 9};
    for (std::int32_t position = 0; position < 3; ++position)
    {
        EXPECT_EQ(m_index->KeyAt(position), sorted[position]);
        EXPECT_EQ(ValueAt(position), sorted[position] * 10);
        EXPECT_EQ(m_index->Find(sorted[position])->GetValue(), sorted[position] * 10);
    }
}

// A key whose copies can be made to fail, to see what a failed Add leaves behind.
struct SFragileKey
{
    static inline int copiesBeforeFailure = -1;

    explicit SFragileKey(std::int32_t v) : value(v) {}
    SFragileKey(const SFragileKey& other) : value(other.value)
    {
        if (copiesBeforeFailure >= 0 && copiesBeforeFailure-- == 0)
        {
            throw std::runtime_error("no memory for the key");
        }
    }
    SFragileKey(SFragileKey&& other) noexcept = default;
    SFragileKey& operator=(const SFragileKey&) = default;
    SFragileKey& operator=(SFragileKey&&) noexcept = default;

    std::int32_t value;
};

std::uint32_t HashFragile(const SFragileKey& key)
{
    return static_cast<std::uint32_t>(key.value);
}

int FragileEqual(const SFragileKey& stored, const SFragileKey& key)
{
    return stored.value == key.value;
}

int SameValue(const std::int32_t& a, const std::int32_t& b)
{
    return a == b;
}

TEST(IndexFailureTest, AnAddThatCannotAppendItsKeyLeavesTheMapAsItWas)
{
    TIndex<SFragileKey, std::int32_t> index(128, 0.75f, &HashFragile, &FragileEqual, &SameValue);
    // The map's copy of the key succeeds, the vector's copy fails.
    SFragileKey::copiesBeforeFailure = 1;
    std::unique_ptr<CError> error = Raised([&] { index.Add(SFragileKey(4), 40); });
    SFragileKey::copiesBeforeFailure = -1;
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->GetMessage(), "Adding an object to an Index An unknown (...) error occurred.");
    EXPECT_FALSE(index.HasKey(SFragileKey(4)));
    EXPECT_EQ(index.GetCount(), 0);
    EXPECT_EQ(index.Add(SFragileKey(4), 41), 0);
    EXPECT_EQ(index.At(0), 41);
}

TEST(IndexFailureTest, ConstructionFailureIsReportedAsAllocationOfTheIndex)
{
    std::unique_ptr<CError> error = Raised(
        [] { TIndex<std::int32_t, std::int32_t> index(128, 0.75f, &HashIntKey, nullptr, &SameValue); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->GetMessage(), "Allocating initial index vector or hash map");
    EXPECT_TRUE(error->GetInnerError());
}
} // namespace
