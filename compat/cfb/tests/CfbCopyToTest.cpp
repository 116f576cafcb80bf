#include "compat/cfb/tests/CfbTestSupport.h"

using namespace cfbtest;

namespace
{
class CfbCopyToTest : public CTempFolderTest
{
protected:
    void SetUp() override
    {
        CTempFolderTest::SetUp();
        // The source: a working file whose whole tree is held open, as a loaded model holds it.
        ASSERT_EQ(CCfbStorage::Create(PathOf("source.scn"), kCreate, m_source), S_OK);
        PutStream(*m_source, u"Properties", Pattern(276, 1));
        PutStream(*m_source, u"Position", Pattern(178, 2));
        ASSERT_EQ(m_source->CreateStorage(u"F1", kCreate, m_family), S_OK);
        ASSERT_EQ(m_family->SetClass({9, 9, 9}), S_OK);
        ASSERT_EQ(m_family->CreateStream(u"Topology", kCreate, m_topology), S_OK);
        ASSERT_EQ(WriteAll(*m_topology, Pattern(50000, 3)), S_OK);
        std::unique_ptr<CCfbStorage> scan;
        ASSERT_EQ(m_family->CreateStorage(u"S1", kCreate, scan), S_OK);
        PutStream(*scan, u"Depth", Pattern(3000, 4));
        m_heldScan = std::move(scan);

        ASSERT_EQ(CCfbStorage::Create(PathOf("copy.scn"), kCreate, m_destination), S_OK);
    }

    std::unique_ptr<CCfbStorage> m_source, m_family, m_heldScan, m_destination;
    std::unique_ptr<CCfbStream> m_topology;
};

TEST_F(CfbCopyToTest, CopiesTheWholeTreeOfAnOpenStorage)
{
    ASSERT_EQ(m_source->CopyTo(*m_destination), S_OK);
    m_destination.reset();
    ASSERT_EQ(CCfbStorage::Open(PathOf("copy.scn"), kOpen, m_destination), S_OK);

    EXPECT_EQ(GetStream(*m_destination, u"Properties"), Pattern(276, 1));
    EXPECT_EQ(GetStream(*m_destination, u"Position"), Pattern(178, 2));
    std::unique_ptr<CCfbStorage> family, scan;
    ASSERT_EQ(m_destination->OpenStorage(u"F1", kOpen, family), S_OK);
    SCfbStat stat;
    ASSERT_EQ(family->Stat(stat), S_OK);
    EXPECT_EQ(stat.clsid, (std::array<std::uint8_t, 16>{9, 9, 9}));
    EXPECT_EQ(GetStream(*family, u"Topology"), Pattern(50000, 3));
    ASSERT_EQ(family->OpenStorage(u"S1", kOpen, scan), S_OK);
    EXPECT_EQ(GetStream(*scan, u"Depth"), Pattern(3000, 4));
}

// Saving into a fresh file whose root already holds open "Properties" and "Position":
// the copies land in those entries, so the open handles see them and keep writing there.
TEST_F(CfbCopyToTest, SameNamedOpenStreamsGetTheCopyInPlace)
{
    std::unique_ptr<CCfbStream> properties, position;
    ASSERT_EQ(m_destination->CreateStream(u"Properties", kCreate, properties), S_OK);
    ASSERT_EQ(WriteAll(*properties, Pattern(9000, 10)), S_OK); // larger than the copy, and regular
    ASSERT_EQ(m_destination->CreateStream(u"Position", kCreate, position), S_OK);
    ASSERT_EQ(WriteAll(*position, Pattern(10, 11)), S_OK); // smaller than the copy
    PutStream(*m_destination, u"Unrelated", Pattern(5, 12));

    ASSERT_EQ(m_source->CopyTo(*m_destination), S_OK);
    EXPECT_EQ(ReadAll(*properties), Pattern(276, 1));
    EXPECT_EQ(ReadAll(*position), Pattern(178, 2));

    const auto rewritten = Pattern(276, 13);
    ASSERT_EQ(properties->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(WriteAll(*properties, rewritten), S_OK);
    properties.reset();
    position.reset();
    m_destination.reset();

    ASSERT_EQ(CCfbStorage::Open(PathOf("copy.scn"), kOpen, m_destination), S_OK);
    EXPECT_EQ(GetStream(*m_destination, u"Properties"), rewritten);
    EXPECT_EQ(GetStream(*m_destination, u"Position"), Pattern(178, 2));
    EXPECT_EQ(GetStream(*m_destination, u"Unrelated"), Pattern(5, 12));
}

TEST_F(CfbCopyToTest, StoragesMergeAndElementsOfAnotherTypeAreReplaced)
{
    std::unique_ptr<CCfbStorage> family;
    std::unique_ptr<CCfbStream> clash;
    ASSERT_EQ(m_destination->CreateStorage(u"F1", kCreate, family), S_OK);
    PutStream(*family, u"Topology", Pattern(10, 20));
    PutStream(*family, u"Kept", Pattern(10, 21));
    ASSERT_EQ(family->CreateStream(u"S1", kCreate, clash), S_OK); // a stream where the source has a storage

    ASSERT_EQ(m_source->CopyTo(*m_destination), S_OK);
    std::uint32_t done = 0;
    EXPECT_EQ(clash->Write("x", 1, &done), STG_E_REVERTED);
    EXPECT_EQ(GetStream(*family, u"Topology"), Pattern(50000, 3));
    EXPECT_EQ(GetStream(*family, u"Kept"), Pattern(10, 21));
    std::unique_ptr<CCfbStorage> scan;
    ASSERT_EQ(family->OpenStorage(u"S1", kOpen, scan), S_OK);
    EXPECT_EQ(GetStream(*scan, u"Depth"), Pattern(3000, 4));
}

TEST_F(CfbCopyToTest, CopiesWithinOneFileButNeverIntoItself)
{
    std::unique_ptr<CCfbStorage> target;
    ASSERT_EQ(m_source->CreateStorage(u"F2", kCreate, target), S_OK);
    ASSERT_EQ(m_family->CopyTo(*target), S_OK);
    EXPECT_EQ(GetStream(*target, u"Topology"), Pattern(50000, 3));

    EXPECT_EQ(m_source->CopyTo(*target), STG_E_ACCESSDENIED);
    EXPECT_EQ(m_family->CopyTo(*m_source), STG_E_ACCESSDENIED);
    EXPECT_EQ(m_family->CopyTo(*m_family), STG_E_ACCESSDENIED);

    std::unique_ptr<CCfbStorage> readOnly;
    m_destination.reset();
    ASSERT_EQ(CCfbStorage::Open(PathOf("copy.scn"), kOpenRead, readOnly), S_OK);
    EXPECT_EQ(m_source->CopyTo(*readOnly), STG_E_ACCESSDENIED);
}
} // namespace
