// A family's correspondence lists in their streams: the stored layout, and stored counts that a
// damaged file makes up.

#include "components/vxmodel/CCorrespondenceList.h"
#include "components/vxmodel/tests/RecordArchiveTest.h"

#include <cstring>

namespace
{
using namespace archivetest;

class CCorrespondenceListTest : public CRecordArchiveTest
{
protected:
    static CCorrespondenceList Sample()
    {
        CCorrespondenceList list;
        list.m_items = {{1, 2, 3, 4, 0.5f, 1}, {3, 4, 1, 7, 1.0f, 0}, {5, 6, 1, 2, 2.0f, 3}};
        return list;
    }
};

TEST_F(CCorrespondenceListTest, TheStreamHoldsTheCountAndTheRecordsAndReadsBack)
{
    CComPtr<IArchiveStream> stream = NewStream(u"AlignmentCorrespondences", Bytes(300, 0xEE));
    ASSERT_EQ(S_OK, Sample().Write(stream));
    const Bytes bytes = StreamBytes(*stream);
    ASSERT_EQ(4u + 3u * 24u, bytes.size());
    const Bytes start = {3, 0, 0, 0,                                        // count
                         1, 0, 0, 0,    2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, // scan1, item1, scan2, item2
                         0, 0, 0, 0x3F, 1, 0, 0, 0};                        // weight 0.5, state 1
    EXPECT_EQ(start, Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(start.size())));

    ASSERT_EQ(S_OK, stream->Seek(0));
    CCorrespondenceList read;
    read.m_items.resize(9);
    ASSERT_EQ(S_OK, read.Read(stream));
    ASSERT_EQ(3u, read.m_items.size());
    EXPECT_EQ(0, std::memcmp(Sample().m_items.data(), read.m_items.data(), 3 * sizeof(VXCorrespondence)));

    CComPtr<IArchiveStream> empty = NewStream(u"AlignmentCorrespondences");
    ASSERT_EQ(S_OK, CCorrespondenceList().Write(empty));
    EXPECT_EQ((Bytes{0, 0, 0, 0}), StreamBytes(*empty));
}

TEST_F(CCorrespondenceListTest, DamagedStreamsLeaveTheListAndAllocateNothingPastThem)
{
    Bytes good;
    {
        CComPtr<IArchiveStream> stream = NewStream(u"AlignmentCorrespondences");
        Sample().Write(stream);
        good = StreamBytes(*stream);
    }
    auto withCount = [&](std::int32_t count)
    {
        Bytes bytes = good;
        std::memcpy(bytes.data(), &count, 4);
        return bytes;
    };
    ExpectDamagedStreams(
        u"AlignmentCorrespondences",
        {
            {"no count", {}, vxErrorStreamReadError},
            {"negative count", withCount(-1), E_OUTOFMEMORY},
            {"count past the end", withCount(0x7FFFFFFF), vxErrorStreamReadError},
            {"one record more than stored", withCount(4), vxErrorStreamReadError},
            {"last record cut short", Bytes(good.begin(), good.end() - 1), vxErrorStreamReadError},
        },
        [](IArchiveStream* stream, HRESULT expected)
        {
            CCorrespondenceList list = Sample();
            return list.Read(stream) == expected && list.m_items.size() == 3;
        });
}

TEST_F(CCorrespondenceListTest, AttachedRecordsAreFoundOnEitherSideInOrder)
{
    const CCorrespondenceList list = Sample();
    struct Case
    {
        LONG element, marker;
        std::vector<LONG> positions;
    };
    for (const Case& c : {Case{1, 2, {0, 2}}, Case{3, 4, {0, 1}}, Case{1, 7, {1}}, Case{2, 1, {}}})
    {
        std::vector<LONG> positions = {99};
        EXPECT_EQ(static_cast<LONG>(c.positions.size()), list.FindAttached(c.element, c.marker, positions));
        std::vector<LONG> expected = {99};
        expected.insert(expected.end(), c.positions.begin(), c.positions.end());
        EXPECT_EQ(expected, positions) << c.element << "/" << c.marker;
    }
}
} // namespace
