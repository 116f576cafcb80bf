#include "shared/datastructures/BasicIndex.h"
#include "shared/datastructures/RefPtrIntIndex.h"
#include "shared/datastructures/RefPtrStringIndex.h"
#include "shared/datastructures/RefPtrUIntIndex.h"
#include "shared/datastructures/RefPtrValue.h"
#include "shared/datastructures/TextIndex.h"
#include "shared/datastructures/tests/IndexTestSupport.h"
#include "shared/system/ValidatePointer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace
{
TEST(KeyedIndexTest, AbsentKeysAndBadPositionsAnswerEmptyWithoutRaising)
{
    CRefPtr<CRefPtrIntIndex<CCounted>> index = new CRefPtrIntIndex<CCounted>();
    index->Put(1, MakeCounted(1));
    index->Put(2, MakeCounted(2));
    EXPECT_FALSE(index->Get(3));
    EXPECT_FALSE(index->At(-1));
    EXPECT_FALSE(index->At(2));
    EXPECT_EQ(index->At(1)->GetValue(), 2);
    EXPECT_EQ(index->Get(1)->GetValue(), 1);
    EXPECT_TRUE(index->HasKey(2));
    EXPECT_FALSE(index->HasKey(3));
    EXPECT_EQ(index->GetCount(), 2);
    EXPECT_EQ(index->GetBucketCount(), 128u);
}

TEST(KeyedIndexTest, PutReturnsThePositionAndAReplacedValueLosesItsReference)
{
    int destroyed = 0;
    CRefPtr<CRefPtrUIntIndex<CCounted>> index = new CRefPtrUIntIndex<CCounted>(16);
    EXPECT_EQ(index->GetBucketCount(), 16u);
    EXPECT_EQ(index->Put(10, MakeCounted(1, &destroyed)), 0);
    EXPECT_EQ(index->Put(20, MakeCounted(2, &destroyed)), 1);
    EXPECT_EQ(index->Put(10, MakeCounted(3, &destroyed)), 0);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(index->GetCount(), 2);
    index = nullptr; // the last reference to the index releases everything it holds
    EXPECT_EQ(destroyed, 3);
}

TEST(KeyedIndexTest, RemovingAnAbsentKeyRaisesTheIndexErrorAroundTheCause)
{
    CRefPtr<CRefPtrStringIndex<CCounted>> index = new CRefPtrStringIndex<CCounted>();
    index->Put("a", MakeCounted(1));
    std::unique_ptr<CError> error = Raised([&] { index->Remove("b"); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->GetKey(), "CRefPtrStringIndexError");
    EXPECT_STREQ(error->GetMessage(), "Tried to remove an element from a RefPtrStringIndex");
    EXPECT_STREQ(error->GetFile(), "RefPtrStringIndex");
    ASSERT_TRUE(error->GetInnerError());
    EXPECT_STREQ(error->GetInnerError()->GetKey(), "CIndexError");
    EXPECT_EQ(index->GetCount(), 1);
}

TEST(KeyedIndexTest, RemoveAtForwardsAndWrapsABadPosition)
{
    CRefPtr<CRefPtrUIntIndex<CCounted>> index = new CRefPtrUIntIndex<CCounted>();
    for (std::uint32_t key : {1u, 2u, 3u})
    {
        index->Put(key, MakeCounted(static_cast<int>(key)));
    }
    index->RemoveAt(0);
    EXPECT_EQ(index->At(0)->GetValue(), 2);
    EXPECT_EQ(index->At(1)->GetValue(), 3);
    EXPECT_FALSE(index->HasKey(1));

    std::unique_ptr<CError> error = Raised([&] { index->RemoveAt(2); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->GetKey(), "CRefPtrUIntIndexError");
    EXPECT_STREQ(error->GetMessage(), "Tried to remove the element at position 2 from a RefPtrUIntIndex");
    ASSERT_TRUE(error->GetInnerError());
    EXPECT_STREQ(error->GetInnerError()->GetMessage(),
                 "Invalid subscript given to the TIndex::RemoveAt method");
    EXPECT_EQ(index->GetCount(), 2);
}

TEST(KeyedIndexTest, UnsignedIndexSortsItsKeys)
{
    CRefPtr<CRefPtrUIntIndex<CCounted>> index = new CRefPtrUIntIndex<CCounted>();
    for (std::uint32_t key : {5u, 2u, 9u, 0xFFFFFFF0u})
    {
        index->Put(key, MakeCounted(static_cast<int>(key % 100)));
    }
    index->SortKeys();
    const int expected[] = {2, 5, 9, static_cast<int>(0xFFFFFFF0u % 100)};
    for (std::int32_t position = 0; position < 4; ++position)
    {
        EXPECT_EQ(index->At(position)->GetValue(), expected[position]);
    }
}

TEST(KeyedIndexTest, TextKeysThatHashAlikeStayDistinct)
{
    CRefPtr<CRefPtrStringIndex<CCounted>> index = new CRefPtrStringIndex<CCounted>();
    ASSERT_EQ(HashTextKey(CText("abc")), HashTextKey(CText("xbc")));
    index->Put("abc", MakeCounted(1));
    index->Put("xbc", MakeCounted(2));
    EXPECT_EQ(index->GetCount(), 2);
    EXPECT_EQ(index->Get("abc")->GetValue(), 1);
    EXPECT_EQ(index->Get("xbc")->GetValue(), 2);
    EXPECT_FALSE(index->Get("ABC")); // letter case counts
    index->Remove("abc");
    EXPECT_FALSE(index->Get("abc"));
    EXPECT_EQ(index->Get("xbc")->GetValue(), 2);
}

TEST(KeyedIndexTest, EveryEmptyTextIsTheSameKey)
{
    CRefPtr<CRefPtrStringIndex<CCounted>> index = new CRefPtrStringIndex<CCounted>();
    CText setEmpty;
    setEmpty.SetText("");
    const CText neverSet;
    index->Put(setEmpty, MakeCounted(1));
    EXPECT_EQ(index->Get(setEmpty)->GetValue(), 1);
    EXPECT_EQ(index->Get(neverSet)->GetValue(), 1);
    EXPECT_EQ(index->Put(neverSet, MakeCounted(2)), 0);
    EXPECT_EQ(index->Put(setEmpty, MakeCounted(3)), 0);
    EXPECT_EQ(index->GetCount(), 1);
    EXPECT_EQ(index->Get(neverSet)->GetValue(), 3);
}

TEST(KeyedIndexTest, BoxedValuesLiveInTheReferenceIndexes)
{
    CRefPtr<CRefPtrStringIndex<CRefPtrValue<std::uint32_t>>> index =
        new CRefPtrStringIndex<CRefPtrValue<std::uint32_t>>();
    index->Put("Default", new CRefPtrValue<std::uint32_t>(7));
    EXPECT_EQ(index->Get("Default")->GetValue(), 7u);
}

TEST(KeyedIndexTest, TextIndexHoldsTextsAndAnswersAnEmptyTextForAnAbsentKey)
{
    CRefPtr<CTextIndex> index = new CTextIndex();
    index->Put("host", "example.org");
    index->Put("path", "/a");
    index->Put("host", "example.net");
    EXPECT_EQ(index->GetCount(), 2);
    EXPECT_STREQ(index->Get("host").GetText(), "example.net");
    EXPECT_STREQ(index->At(1).GetText(), "/a");
    EXPECT_EQ(index->Get("port").GetText(), nullptr);

    std::unique_ptr<CError> error = Raised([&] { index->Remove("port"); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->GetKey(), "CError");
    EXPECT_STREQ(error->GetFile(), "TextIndex");
}

TEST(KeyedIndexTest, BasicIndexHoldsPlainValues)
{
    CRefPtr<CBasicIndex<std::uint32_t, std::uint16_t>> index =
        new CBasicIndex<std::uint32_t, std::uint16_t>();
    index->Put(9, 900);
    index->Put(3, 300);
    EXPECT_EQ(index->Get(9), 900);
    EXPECT_EQ(index->Get(4), 0);
    EXPECT_TRUE(index->HasKey(3));
    index->SortKeys();
    EXPECT_EQ(index->At(0), 300);
    std::unique_ptr<CError> error = Raised([&] { index->Remove(4); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->GetKey(), "CBasicIndexError");
    EXPECT_STREQ(error->GetMessage(), "Tried to remove an element from a BasicIndex");
    index->RemoveAll();
    EXPECT_EQ(index->GetCount(), 0);
}

// A keyed index whose TIndex could not be built: constructed here with a missing key comparison,
// which the map refuses.
template <class Texts> class CBrokenIntIndex : public TKeyedIndex<std::int32_t, CRefPtr<CCounted>, Texts>
{
public:
    CBrokenIntIndex()
        : TKeyedIndex<std::int32_t, CRefPtr<CCounted>, Texts>(128, &HashIntKey, nullptr,
                                                              &SamePointer<CCounted>)
    {
    }
};

TEST(KeyedIndexTest, AnIndexWhoseConstructionFailedReportsTheMissingInnerIndex)
{
    CRefPtr<CBrokenIntIndex<SRefPtrIntIndexTexts>> index = new CBrokenIntIndex<SRefPtrIntIndexTexts>();
    EXPECT_FALSE(index->HasKey(1));

    for (auto retrieve : {+[](CBrokenIntIndex<SRefPtrIntIndexTexts>& i) { i.Get(1); },
                          +[](CBrokenIntIndex<SRefPtrIntIndexTexts>& i) { i.At(0); }})
    {
        std::unique_ptr<CError> error = Raised([&] { retrieve(*index); });
        ASSERT_TRUE(error);
        EXPECT_STREQ(error->GetKey(), "CRefPtrIntIndexError");
        EXPECT_STREQ(error->GetMessage(),
                     "Tried to retrieve an element from a RefPtrIntIndexwith an invalid internal index");
        ASSERT_TRUE(error->GetInnerError());
        EXPECT_STREQ(error->GetInnerError()->GetKey(), "CNullPointerError");
    }

    struct SCase
    {
        void (*call)(CBrokenIntIndex<SRefPtrIntIndexTexts>&);
        const char* message;
    };
    const SCase cases[] = {
        {[](auto& i) { i.Put(1, MakeCounted(1)); }, "Tried to place an element into a RefPtrIntIndex"},
        {[](auto& i) { i.GetCount(); }, "Tried to get the size of a RefPtrIntIndex"},
        {[](auto& i) { i.Remove(1); }, "Tried to remove an element from a RefPtrIntIndex"},
        {[](auto& i) { i.RemoveAll(); }, "Tried to clear out a RefPtrIntIndex"},
    };
    for (const SCase& c : cases)
    {
        std::unique_ptr<CError> error = Raised([&] { c.call(*index); });
        ASSERT_TRUE(error) << c.message;
        EXPECT_STREQ(error->GetMessage(), c.message);
        ASSERT_TRUE(error->GetInnerError());
        EXPECT_STREQ(error->GetInnerError()->GetKey(), "CNullPointerError");
    }
}
} // namespace
