#include "compat/cfb/tests/CfbTestSupport.h"

#include <algorithm>

using namespace cfbtest;

namespace
{
class CfbStreamTest : public CTempFolderTest
{
protected:
    void SetUp() override
    {
        CTempFolderTest::SetUp();
        ASSERT_EQ(CCfbStorage::Create(PathOf("model.scn"), kCreate, m_root), S_OK);
    }
    void Reopen()
    {
        m_root.reset();
        ASSERT_EQ(CCfbStorage::Open(PathOf("model.scn"), kOpen, m_root), S_OK);
    }
    std::unique_ptr<CCfbStream> Stream(const std::u16string& name)
    {
        std::unique_ptr<CCfbStream> stream;
        if (m_root->OpenStream(name, kOpen, stream) != S_OK)
        {
            EXPECT_EQ(m_root->CreateStream(name, kCreate, stream), S_OK);
        }
        return stream;
    }

    std::unique_ptr<CCfbStorage> m_root;
};

TEST_F(CfbStreamTest, ReadWriteAndSeekMoveOneSharedPosition)
{
    auto stream = Stream(u"Data");
    std::uint32_t done = 0;
    ASSERT_EQ(stream->Write("abcdefghij", 10, &done), S_OK);
    EXPECT_EQ(done, 10u);

    std::uint64_t position = 0;
    EXPECT_EQ(stream->Seek(-4, STREAM_SEEK_CUR, &position), S_OK);
    EXPECT_EQ(position, 6u);
    char buffer[16] = {};
    EXPECT_EQ(stream->Read(buffer, 2, &done), S_OK);
    EXPECT_EQ(std::string(buffer, done), "gh");
    // Reading across the end is no error: fewer bytes arrive.
    EXPECT_EQ(stream->Read(buffer, 16, &done), S_OK);
    EXPECT_EQ(std::string(buffer, done), "ij");
    EXPECT_EQ(stream->Read(buffer, 16, &done), S_OK);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(stream->Read(buffer, 0, &done), S_OK);

    EXPECT_EQ(stream->Seek(-3, STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(position, 7u);
    EXPECT_EQ(stream->Seek(-1, STREAM_SEEK_SET, &position), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(stream->Seek(0, 7, &position), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(stream->Seek(0, STREAM_SEEK_CUR, &position), S_OK);
    EXPECT_EQ(position, 7u);
    EXPECT_EQ(stream->Read(nullptr, 1, &done), STG_E_INVALIDPOINTER);
}

// Every pair of sizes across the mini-stream cut-off and sector bounds: the kept
// bytes survive, grown bytes read as zeros, before and after the file is reopened.
TEST_F(CfbStreamTest, SetSizeKeepsContentAcrossTheMiniStreamCutOff)
{
    const std::vector<std::size_t> sizes{0, 1, 64, 100, 511, 513, 4095, 4096, 4097, 5000, 70000};
    std::vector<std::pair<std::u16string, std::vector<std::uint8_t>>> expected;
    std::uint32_t seed = 1;
    for (const std::size_t from : sizes)
    {
        for (const std::size_t to : sizes)
        {
            const std::u16string name =
                u"T" + std::u16string(1, static_cast<char16_t>(u'A' + expected.size() / 26)) +
                std::u16string(1, static_cast<char16_t>(u'A' + expected.size() % 26));
            auto stream = Stream(name);
            const auto original = Pattern(from, seed++);
            ASSERT_EQ(WriteAll(*stream, original), S_OK);
            ASSERT_EQ(stream->SetSize(to), S_OK);
            auto wanted = original;
            wanted.resize(to, 0);
            ASSERT_EQ(ReadAll(*stream), wanted) << from << " -> " << to;
            expected.emplace_back(name, wanted);
        }
    }
    Reopen();
    for (const auto& [name, wanted] : expected)
    {
        EXPECT_EQ(GetStream(*m_root, name), wanted);
    }
}

TEST_F(CfbStreamTest, GrownBytesAreZeroEvenWhereOldDataLay)
{
    for (const std::size_t size : {600u, 5000u, 70000u})
    {
        auto stream = Stream(u"S" + std::u16string(1, static_cast<char16_t>(u'0' + size % 7)));
        ASSERT_EQ(WriteAll(*stream, std::vector<std::uint8_t>(size, 0xFF)), S_OK);
        ASSERT_EQ(stream->SetSize(size - 300), S_OK);
        ASSERT_EQ(stream->SetSize(size), S_OK);
        // Writing past the end leaves a gap that reads as zeros too.
        ASSERT_EQ(stream->Seek(static_cast<std::int64_t>(size) + 1000, STREAM_SEEK_SET, nullptr), S_OK);
        ASSERT_EQ(WriteAll(*stream, {7}), S_OK);

        std::vector<std::uint8_t> wanted(size - 300, 0xFF);
        wanted.resize(size + 1000, 0);
        wanted.push_back(7);
        EXPECT_EQ(ReadAll(*stream), wanted) << size;
    }
}

// Free sectors from other streams sit between a stream's sectors; the chains must hold.
TEST_F(CfbStreamTest, InterleavedGrowthKeepsEveryStreamIntact)
{
    std::vector<std::unique_ptr<CCfbStream>> streams;
    std::vector<std::vector<std::uint8_t>> contents(5);
    for (int i = 0; i < 5; ++i)
    {
        streams.push_back(Stream(u"I" + std::u16string(1, static_cast<char16_t>(u'0' + i))));
    }
    for (int round = 0; round < 40; ++round)
    {
        for (std::size_t i = 0; i < streams.size(); ++i)
        {
            const auto chunk = Pattern(300 + 97 * i, static_cast<std::uint32_t>(round * 10 + i));
            ASSERT_EQ(WriteAll(*streams[i], chunk), S_OK);
            contents[i].insert(contents[i].end(), chunk.begin(), chunk.end());
        }
        if (round % 9 == 8)
        {
            // Shrink one across the cut-off and let the others take its sectors.
            ASSERT_EQ(streams[round % 5]->SetSize(1000), S_OK);
            ASSERT_EQ(streams[round % 5]->Seek(0, STREAM_SEEK_END, nullptr), S_OK);
            contents[round % 5].resize(1000);
            ASSERT_EQ(m_root->Commit(STGC_DEFAULT), S_OK);
        }
    }
    streams.clear();
    Reopen();
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(GetStream(*m_root, u"I" + std::u16string(1, static_cast<char16_t>(u'0' + i))), contents[i])
            << i;
    }
}

TEST_F(CfbStreamTest, AStreamStopsAtTwoGigabytes)
{
    auto stream = Stream(u"Limit");
    EXPECT_NE(stream->SetSize(0x80000001ull), S_OK);
    EXPECT_NE(stream->SetSize(~0ull), S_OK);
    ASSERT_EQ(stream->Seek(0x7FFFFFFF, STREAM_SEEK_SET, nullptr), S_OK);
    std::uint32_t written = 0;
    EXPECT_NE(stream->Write("ab", 2, &written), S_OK);
    EXPECT_EQ(written, 0u);
    SCfbStat stat;
    ASSERT_EQ(stream->Stat(stat), S_OK);
    EXPECT_EQ(stat.size, 0u);
}
} // namespace
