#include "compat/cfb/tests/CfbTestSupport.h"

#include <cstring>
#include <random>
#include <sys/statvfs.h>

using namespace cfbtest;

namespace
{
constexpr std::uint64_t kSize = 1ull << 30;
constexpr std::size_t kBlock = 8u << 20;

// Every 8-byte word holds its own offset in the stream, so any misplaced block shows.
void Stamp(std::vector<std::uint8_t>& block, std::uint64_t offset)
{
    for (std::size_t i = 0; i < block.size(); i += 8)
    {
        const std::uint64_t value = offset + i;
        std::memcpy(block.data() + i, &value, 8);
    }
}

class CfbLargeStreamTest : public CTempFolderTest
{
};

TEST_F(CfbLargeStreamTest, AOneGigabyteStreamWritesAndReadsBack)
{
    struct statvfs space
    {
    };
    ASSERT_EQ(::statvfs(m_folder.c_str(), &space), 0);
    if (static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize < kSize + kSize / 4)
    {
        GTEST_SKIP() << "needs 1.25 GB free in " << m_folder;
    }
    const std::string path = PathOf("large.scn");
    std::vector<std::uint8_t> block(kBlock), read(kBlock);
    {
        std::unique_ptr<CCfbStorage> root;
        ASSERT_EQ(CCfbStorage::Create(path, kCreate, root), S_OK);
        PutStream(*root, u"Before", Pattern(3000, 1));
        std::unique_ptr<CCfbStream> stream;
        ASSERT_EQ(root->CreateStream(u"Depth", kCreate, stream), S_OK);
        for (std::uint64_t offset = 0; offset < kSize; offset += kBlock)
        {
            Stamp(block, offset);
            std::uint32_t written = 0;
            ASSERT_EQ(stream->Write(block.data(), kBlock, &written), S_OK);
        }
        PutStream(*root, u"After", Pattern(5000, 2));
    }
    // The tables of 2 million sectors cost a little over 0.8 % of the data.
    EXPECT_LT(FileSize(path), kSize + kSize / 64);

    std::unique_ptr<CCfbStorage> root;
    ASSERT_EQ(CCfbStorage::Open(path, kOpenRead, root), S_OK);
    EXPECT_EQ(GetStream(*root, u"Before"), Pattern(3000, 1));
    EXPECT_EQ(GetStream(*root, u"After"), Pattern(5000, 2));
    std::unique_ptr<CCfbStream> stream;
    ASSERT_EQ(root->OpenStream(u"Depth", kOpenRead, stream), S_OK);
    SCfbStat stat;
    ASSERT_EQ(stream->Stat(stat), S_OK);
    ASSERT_EQ(stat.size, kSize);
    for (std::uint64_t offset = 0; offset < kSize; offset += kBlock)
    {
        Stamp(block, offset);
        std::uint32_t got = 0;
        ASSERT_EQ(stream->Read(read.data(), kBlock, &got), S_OK);
        ASSERT_EQ(got, kBlock);
        ASSERT_EQ(std::memcmp(read.data(), block.data(), kBlock), 0) << "at " << offset;
    }
    std::mt19937_64 random(5);
    for (int i = 0; i < 200; ++i)
    {
        const std::uint64_t offset = (random() % (kSize - 4096)) & ~7ull;
        std::vector<std::uint8_t> expected(4096);
        Stamp(expected, offset);
        std::uint32_t got = 0;
        ASSERT_EQ(stream->Seek(static_cast<std::int64_t>(offset), STREAM_SEEK_SET, nullptr), S_OK);
        ASSERT_EQ(stream->Read(read.data(), 4096, &got), S_OK);
        ASSERT_EQ(std::memcmp(read.data(), expected.data(), 4096), 0) << "at " << offset;
    }
}
} // namespace
