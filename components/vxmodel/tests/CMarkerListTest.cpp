#include "components/vxmodel/CMarkerList.h"
#include "components/vxmodel/VXModelErrors.h"
#include "components/vxmodel/tests/ElementRecordTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

using Bytes = std::string;

Bytes Longs(std::initializer_list<LONG> values)
{
    Bytes bytes;
    for (LONG value : values)
    {
        AppendValue(bytes, value);
    }
    return bytes;
}

void AppendMarker(Bytes& bytes, LONG id, float x, float y, float z)
{
    AppendValue(bytes, id);
    AppendValue(bytes, x);
    AppendValue(bytes, y);
    AppendValue(bytes, z);
}

Bytes Written(const CMarkerList& list)
{
    CMemoryArchiveStream stream;
    EXPECT_EQ(list.Write(&stream), S_OK);
    return stream.Bytes();
}

std::vector<LONG> Ids(const CMarkerList& list)
{
    std::vector<LONG> ids;
    for (LONG pos = 0; pos < list.Count(); ++pos)
    {
        ids.push_back(list.At(pos).id);
    }
    return ids;
}

TEST(CMarkerListTest, ANewListWritesTheEmptyHeader)
{
    EXPECT_EQ(Written(CMarkerList()), Longs({-2, 0, 0}));
}

TEST(CMarkerListTest, IdsAreNeverHandedOutTwice)
{
    CMarkerList list;
    for (LONG expected : {1, 2, 3})
    {
        EXPECT_EQ(list.AddPoint({}), expected);
    }
    EXPECT_TRUE(list.RemoveAt(1));
    EXPECT_EQ(Ids(list), (std::vector<LONG>{1, 3}));
    EXPECT_EQ(list.IdCounter(), 3);

    // The counter travels with the stream, so a list read back goes on where it stopped.
    CMarkerList reread;
    CMemoryArchiveStream stream(Written(list));
    ASSERT_EQ(reread.Read(&stream), S_OK);
    EXPECT_EQ(reread.AddPoint({}), 4);
    EXPECT_EQ(Ids(reread), (std::vector<LONG>{1, 3, 4}));

    EXPECT_FALSE(list.RemoveAt(-1));
    EXPECT_FALSE(list.RemoveAt(2));
}

TEST(CMarkerListTest, TheStreamHoldsTagCountCounterAndEveryMarkerWithItsLink)
{
    CMarkerList list;
    list.AddPoint({1.5f, -2.0f, 3.0f});
    list.AddReference({7, 9});
    Bytes expected = Longs({-2, 2, 2});
    AppendMarker(expected, 1, 1.5f, -2.0f, 3.0f);
    AppendValue<LONG>(expected, -1);
    AppendValue<LONG>(expected, -1);
    AppendMarker(expected, 2, 0, 0, 0);
    AppendValue<LONG>(expected, 7);
    AppendValue<LONG>(expected, 9);
    ASSERT_EQ(expected.size(), 60u);
    EXPECT_EQ(Written(list), expected);

    // Rewriting a shorter list shrinks the stream.
    CMemoryArchiveStream stream(Bytes(100, '\xEE'));
    list.RemoveAt(0);
    ASSERT_EQ(list.Write(&stream), S_OK);
    EXPECT_EQ(stream.Bytes().size(), 36u);
}

TEST(CMarkerListTest, ReadsEveryLayoutTheWriterEverMade)
{
    struct Case
    {
        const char* name;
        Bytes header;
        bool withLink;
    };
    const Case cases[] = {
        {"untagged", Longs({2, 5}), false},
        {"tag -2", Longs({-2, 2, 5}), true},
        {"tag -3", Longs({-3, 2, 5}), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes bytes = c.header;
        AppendMarker(bytes, 4, 1, 2, 3);
        if (c.withLink)
        {
            AppendValue<LONG>(bytes, 6);
            AppendValue<LONG>(bytes, 8);
        }
        AppendMarker(bytes, 5, -1, -2, -3);
        if (c.withLink)
        {
            AppendValue<LONG>(bytes, -1);
            AppendValue<LONG>(bytes, -1);
        }
        CMemoryArchiveStream stream(bytes);
        CMarkerList list;
        list.AddPoint({}); // replaced by the read
        ASSERT_EQ(list.Read(&stream), S_OK);
        ASSERT_EQ(list.Count(), 2);
        EXPECT_EQ(list.IdCounter(), 5);
        EXPECT_EQ(Ids(list), (std::vector<LONG>{4, 5}));
        EXPECT_EQ(list.At(1).x, -1.0f);
        EXPECT_EQ(list.At(1).z, -3.0f);
        EXPECT_EQ(list.At(1).w, 1.0f);
        EXPECT_EQ(list.At(0).child_id, c.withLink ? 6 : -1);
        EXPECT_EQ(list.At(0).item, c.withLink ? 8 : -1);
        EXPECT_EQ(list.IsReference(0), c.withLink);

        const Bytes rewritten = Written(list);
        EXPECT_EQ(rewritten.size(), 60u);
        EXPECT_EQ(ValueAt<LONG>(rewritten, 0), -2);
    }
}

TEST(CMarkerListTest, ADamagedStreamKeepsOnlyTheMarkersItHolds)
{
    Bytes oneMarker = Longs({-2, INT_MAX, 1});
    AppendMarker(oneMarker, 1, 1, 2, 3);
    AppendValue<LONG>(oneMarker, -1);
    AppendValue<LONG>(oneMarker, -1);
    Bytes halfMarker = Longs({-2, 3, 3});
    AppendMarker(halfMarker, 1, 1, 2, 3);
    Bytes legacyHuge = Longs({INT_MAX, 9});
    AppendMarker(legacyHuge, 9, 0, 0, 0);

    Bytes cutCounter = Longs({-2, 1});
    cutCounter += "\x07\x07";

    // The list held one marker (id 1) before each read.
    struct Case
    {
        const char* name;
        Bytes bytes;
        HRESULT result;
        LONG count;
        LONG idCounter;
    };
    const Case cases[] = {
        {"empty", {}, vxErrorStreamReadError, 0, 1},
        {"tag only", Longs({-2}), vxErrorStreamReadError, 0, 1},
        {"counter cut short", cutCounter, vxErrorStreamReadError, 0, 1},
        {"count past the end", oneMarker, vxErrorStreamReadError, 1, 1},
        {"marker without its link", halfMarker, vxErrorStreamReadError, 0, 3},
        {"untagged count past the end", legacyHuge, vxErrorStreamReadError, 1, 9},
        {"negative count", Longs({-2, -5, 0}), vxErrorUnsupportedFile, 0, 0},
        {"lowest tag", Longs({INT_MIN, 0, 0}), S_OK, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMemoryArchiveStream stream(c.bytes);
        CMarkerList list;
        list.AddPoint({});
        EXPECT_EQ(list.Read(&stream), c.result);
        EXPECT_EQ(list.Count(), c.count);
        EXPECT_EQ(list.IdCounter(), c.idCounter);
        for (LONG pos = 0; pos < list.Count(); ++pos)
        {
            EXPECT_NE(list.At(pos).id, 0); // no made-up markers
        }
    }
}

TEST(CMarkerListTest, LookupsByIdAndPosition)
{
    CMarkerList list;
    list.AddPoint({1, 2, 3});
    list.AddReference({4, 5});

    std::array<float, 4> point{9, 9, 9, 9};
    EXPECT_TRUE(list.GetPosition(1, point));
    EXPECT_EQ(point, (std::array<float, 4>{1, 2, 3, 1}));
    EXPECT_TRUE(list.GetPosition(2, point));
    EXPECT_EQ(point, (std::array<float, 4>{0, 0, 0, 1}));
    point = {9, 9, 9, 9};
    EXPECT_FALSE(list.GetPosition(3, point));
    EXPECT_EQ(point, (std::array<float, 4>{0, 0, 0, 1}));

    LONG child = 0;
    LONG item = 0;
    EXPECT_TRUE(list.GetLink(2, child, item));
    EXPECT_EQ(child, 4);
    EXPECT_EQ(item, 5);
    EXPECT_FALSE(list.GetLink(3, child, item));
    EXPECT_EQ(child, -1);
    EXPECT_EQ(item, -1);

    for (const auto& [pos, reference] : {std::pair{-1, false}, {0, false}, {1, true}, {2, false}})
    {
        EXPECT_EQ(list.IsReference(pos), reference) << pos;
    }

    // A point set on a reference marker makes it a point marker.
    EXPECT_TRUE(list.SetPosition(2, {7, 8, 9}));
    EXPECT_FALSE(list.IsReference(1));
    EXPECT_EQ(list.At(1).x, 7.0f);
    EXPECT_FALSE(list.SetPosition(3, {}));
    EXPECT_EQ(list.Find(3), -1);
}

TEST(CMarkerListTest, TheFirstOfTwoEqualIdsIsFound)
{
    Bytes bytes = Longs({-2, 2, 7});
    for (float x : {1.0f, 2.0f})
    {
        AppendMarker(bytes, 7, x, 0, 0);
        AppendValue<LONG>(bytes, -1);
        AppendValue<LONG>(bytes, -1);
    }
    CMemoryArchiveStream stream(bytes);
    CMarkerList list;
    ASSERT_EQ(list.Read(&stream), S_OK);
    EXPECT_EQ(list.Find(7), 0);
    std::array<float, 4> point{};
    list.GetPosition(7, point);
    EXPECT_EQ(point[0], 1.0f);
}

TEST(CMarkerListTest, AFailingWriteIsReturned)
{
    CMarkerList list;
    list.AddPoint({});
    for (std::size_t limit : {0, 8, 12, 20, 35})
    {
        CFullArchiveStream stream(limit);
        EXPECT_EQ(list.Write(&stream), E_FAIL) << limit;
    }
}

} // namespace
