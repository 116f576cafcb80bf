// What the writer puts on disk, read back with the tests' own plain reader: the
// header fields of version 3, self-describing tables, valid red-black sibling trees,
// and a file that does not grow while its streams are rewritten.

#include "compat/cfb/CfbName.h"
#include "compat/cfb/tests/CfbFileImage.h"
#include "compat/cfb/tests/CfbTestSupport.h"

#include <random>

using namespace cfbtest;

namespace
{
class CfbFormatTest : public CTempFolderTest
{
protected:
    // Checks one sibling tree: keys in order, no red node with a red child, the same
    // number of black nodes on every path. Returns the black height, -1 on failure.
    int CheckTree(const CFileImage& image, std::uint32_t index, const std::u16string* low,
                  const std::u16string* high, int depth, std::vector<std::u16string>& inOrder)
    {
        if (index == kNoStream)
        {
            return 1;
        }
        if (index >= image.entries.size() || depth > 200)
        {
            ADD_FAILURE() << "link out of range or too deep";
            return -1;
        }
        const SImageEntry& entry = image.entries[index];
        EXPECT_TRUE(low == nullptr || CCfbName::Compare(*low, entry.name) < 0);
        EXPECT_TRUE(high == nullptr || CCfbName::Compare(entry.name, *high) < 0);
        for (const std::uint32_t kid : {entry.left, entry.right})
        {
            if (entry.color == 0 && kid != kNoStream)
            {
                EXPECT_EQ(image.entries[kid].color, 1) << "red node with a red child";
            }
        }
        const int left = CheckTree(image, entry.left, low, &entry.name, depth + 1, inOrder);
        inOrder.push_back(entry.name);
        const int right = CheckTree(image, entry.right, &entry.name, high, depth + 1, inOrder);
        EXPECT_EQ(left, right) << "black heights differ below an entry";
        return left < 0 || left != right ? -1 : left + (entry.color == 1 ? 1 : 0);
    }

    void CheckStorageTree(const CFileImage& image, std::uint32_t storage, std::size_t expectedChildren)
    {
        const std::uint32_t top = image.entries[storage].child;
        if (top != kNoStream)
        {
            EXPECT_EQ(image.entries[top].color, 1) << "the top of a sibling tree is black";
        }
        std::vector<std::u16string> inOrder;
        EXPECT_GT(CheckTree(image, top, nullptr, nullptr, 0, inOrder), 0);
        EXPECT_EQ(inOrder.size(), expectedChildren);
    }
};

TEST_F(CfbFormatTest, HeaderAndTablesFollowVersionThree)
{
    const std::string path = PathOf("model.scn");
    {
        std::unique_ptr<CCfbStorage> root;
        ASSERT_EQ(CCfbStorage::Create(path, kCreate, root), S_OK);
        PutStream(*root, u"Mini", Pattern(100, 1));
        PutStream(*root, u"Huge", Pattern(8u << 20, 2)); // more FAT sectors than the header holds
    }
    const auto bytes = ReadFile(path);
    ASSERT_EQ(bytes.size() % 512, 0u);
    const CFileImage image(bytes);
    const std::uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    EXPECT_TRUE(std::equal(signature, signature + 8, bytes.begin()));
    EXPECT_EQ(Le16(&bytes[24]), 0x3E);
    EXPECT_EQ(Le16(&bytes[26]), 3);
    EXPECT_EQ(Le16(&bytes[28]), 0xFFFE);
    EXPECT_EQ(Le16(&bytes[30]), 9);
    EXPECT_EQ(Le16(&bytes[32]), 6);
    EXPECT_EQ(Le32(&bytes[40]), 0u); // no directory sector count in version 3
    EXPECT_EQ(Le32(&bytes[56]), 4096u);
    EXPECT_GT(image.fatCount, 109u);
    EXPECT_EQ(image.difatCount, image.difatSectors.size());
    EXPECT_EQ(image.miniFatCount, image.Chain(image.firstMiniFat).size());
    for (const std::uint32_t sector : image.fatSectors)
    {
        EXPECT_EQ(image.fat[sector], kFatSect);
    }
    for (const std::uint32_t sector : image.difatSectors)
    {
        EXPECT_EQ(image.fat[sector], kDifSect);
    }
    // Every sector of the file is described, and nothing beyond it.
    const std::size_t sectors = bytes.size() / 512 - 1;
    EXPECT_LE(sectors, image.fat.size());
    EXPECT_NE(image.fat[sectors - 1], kFreeSect);

    const SImageEntry& root = image.entries[0];
    EXPECT_EQ(root.name, u"Root Entry");
    EXPECT_EQ(root.type, 5);
    EXPECT_EQ(root.size % 64, 0u);
    EXPECT_EQ(Le32(&bytes[root.fileOffset + 100]) | Le32(&bytes[root.fileOffset + 104]), 0u)
        << "the root's creation time stays zero";
    const int huge = image.Find(u"Huge");
    ASSERT_GE(huge, 0);
    EXPECT_EQ(image.entries[huge].size, 8u << 20);
    EXPECT_EQ(image.Chain(image.entries[huge].start).size(), (8u << 20) / 512);
    for (const auto& entry : image.entries)
    {
        if (entry.type == 0)
        {
            EXPECT_EQ(entry.left, kNoStream);
            EXPECT_EQ(entry.right, kNoStream);
            EXPECT_EQ(entry.child, kNoStream);
        }
    }
}

TEST_F(CfbFormatTest, SiblingTreesStayValidRedBlackTrees)
{
    const std::string path = PathOf("model.scn");
    std::mt19937 random(42);
    std::vector<std::u16string> names;
    std::unique_ptr<CCfbStorage> root;
    ASSERT_EQ(CCfbStorage::Create(path, kCreate, root), S_OK);
    for (const std::size_t count : {1u, 2u, 3u, 7u, 8u, 100u, 1000u})
    {
        // Grow by random names, drop a random third, check after every step.
        while (names.size() < count)
        {
            std::u16string name;
            const int length = 1 + static_cast<int>(random() % 12);
            for (int k = 0; k < length; ++k)
            {
                name += static_cast<char16_t>(u"aBcDeFgH0123_xYz"[random() % 16]);
            }
            std::unique_ptr<CCfbStream> stream;
            if (root->CreateStream(name, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, stream) == S_OK)
            {
                names.push_back(name);
            }
        }
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        CheckStorageTree(CFileImage(ReadFile(path)), 0, names.size());
        std::shuffle(names.begin(), names.end(), random);
        for (std::size_t i = 0; i < names.size() / 3; ++i)
        {
            ASSERT_EQ(root->DestroyElement(names.back()), S_OK);
            names.pop_back();
        }
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        CheckStorageTree(CFileImage(ReadFile(path)), 0, names.size());
    }
}

// Every element change rewrites its stream; a working file must not grow with each.
TEST_F(CfbFormatTest, RewritingStreamsReusesFreedSectors)
{
    const std::string path = PathOf("model.scn");
    std::unique_ptr<CCfbStorage> root;
    ASSERT_EQ(CCfbStorage::Create(path, kCreate, root), S_OK);
    std::unique_ptr<CCfbStream> topology, properties;
    ASSERT_EQ(root->CreateStream(u"Topology", kCreate, topology), S_OK);
    ASSERT_EQ(root->CreateStream(u"Properties", kCreate, properties), S_OK);
    for (int round = 0; round < 300; ++round)
    {
        // Sizes move in and out of the mini stream; nothing is committed in between.
        const std::size_t size = (round % 3 == 0) ? 30000 : (round % 3 == 1 ? 3000 : 20000);
        ASSERT_EQ(topology->SetSize(0), S_OK);
        ASSERT_EQ(topology->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
        ASSERT_EQ(WriteAll(*topology, Pattern(size, round)), S_OK);
        ASSERT_EQ(properties->SetSize(0), S_OK);
        ASSERT_EQ(properties->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
        ASSERT_EQ(WriteAll(*properties, Pattern(276 + round % 50, round)), S_OK);

        std::unique_ptr<CCfbStorage> scan;
        ASSERT_EQ(root->CreateStorage(u"S1", kCreate, scan), S_OK);
        PutStream(*scan, u"Depth", Pattern(5000, round));
        scan.reset();
        ASSERT_EQ(root->DestroyElement(u"S1"), S_OK);
    }
    EXPECT_EQ(ReadAll(*topology), Pattern(20000, 299));
    EXPECT_EQ(ReadAll(*properties), Pattern(276 + 299 % 50, 299));
    topology.reset();
    properties.reset();
    root.reset();
    // About 40 KB of live data; without reuse this would be several megabytes.
    EXPECT_LT(FileSize(path), 200u * 1024);
}
} // namespace
