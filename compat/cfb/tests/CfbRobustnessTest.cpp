// Damaged and hostile files give a clear error and never crash, hang or make the
// reader allocate without bound.

#include "compat/cfb/CfbError.h"
#include "compat/cfb/tests/CfbFileImage.h"
#include "compat/cfb/tests/CfbTestSupport.h"

#include <chrono>
#include <functional>
#include <random>

using namespace cfbtest;

namespace
{
class CfbRobustnessTest : public CTempFolderTest
{
protected:
    void SetUp() override
    {
        CTempFolderTest::SetUp();
        m_path = PathOf("model.scn");
        {
            std::unique_ptr<CCfbStorage> root, storage;
            ASSERT_EQ(CCfbStorage::Create(m_path, kCreate, root), S_OK);
            PutStream(*root, u"A", Pattern(5000, 1));
            PutStream(*root, u"B", Pattern(100, 2));
            ASSERT_EQ(root->CreateStorage(u"S", kCreate, storage), S_OK);
            PutStream(*storage, u"C", Pattern(10, 3));
            PutStream(*storage, u"D", Pattern(6000, 4));
        }
        m_original = ReadFile(m_path);
    }

    // Opens the file and, when that works, reads every element; the open's result.
    static HRESULT OpenAndReadEverything(const std::string& path, std::uint32_t mode = kOpenRead)
    {
        std::unique_ptr<CCfbStorage> root;
        const HRESULT hr = CCfbStorage::Open(path, mode, root);
        if (FAILED(hr))
        {
            return hr;
        }
        std::vector<std::unique_ptr<CCfbStorage>> work;
        work.push_back(std::move(root));
        while (!work.empty())
        {
            auto storage = std::move(work.back());
            work.pop_back();
            std::vector<SCfbStat> elements;
            EXPECT_EQ(storage->EnumElements(elements), S_OK);
            for (const auto& element : elements)
            {
                if (element.type == STGTY_STORAGE)
                {
                    std::unique_ptr<CCfbStorage> child;
                    if (storage->OpenStorage(element.name, STGM_READ | STGM_SHARE_EXCLUSIVE, child) == S_OK)
                    {
                        work.push_back(std::move(child));
                    }
                    continue;
                }
                std::unique_ptr<CCfbStream> stream;
                if (storage->OpenStream(element.name, STGM_READ | STGM_SHARE_EXCLUSIVE, stream) == S_OK)
                {
                    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(element.size));
                    std::uint32_t read = 0;
                    EXPECT_EQ(stream->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &read),
                              S_OK);
                    EXPECT_EQ(read, bytes.size());
                }
            }
        }
        return S_OK;
    }

    std::string m_path;
    std::vector<std::uint8_t> m_original;
};

struct SDamage
{
    const char* what;
    HRESULT expected;
    const char* text; // part of the error's words
    std::function<void(const CFileImage&, std::vector<std::uint8_t>&)> apply;
};

TEST_F(CfbRobustnessTest, DamagedStructuresAreRefusedWithAClearError)
{
    auto entry = [](const CFileImage& image, const char16_t* name)
    {
        const int index = image.Find(name);
        EXPECT_GE(index, 0);
        return image.entries[static_cast<std::size_t>(index)];
    };
    auto fatOf = [](const CFileImage& image, std::vector<std::uint8_t>& bytes, std::uint32_t sector,
                    std::uint32_t value) { SetLe32(bytes, image.FatEntryOffset(sector), value); };
    const std::vector<SDamage> cases{
        {"a sector chain that loops", STG_E_DOCFILECORRUPT,
         "stream \"A\"): sector 3 (0x00000003) is used twice",
         [&](const CFileImage& i, auto& b)
         {
             const auto chain = i.Chain(entry(i, u"A").start);
             fatOf(i, b, chain[3], chain[1]);
         }},
        {"a chain pointing past the end", STG_E_DOCFILECORRUPT,
         "stream \"A\"): sector 3 of 10 is sector 1048576 (0x00100000), expected one of the",
         [&](const CFileImage& i, auto& b) { fatOf(i, b, i.Chain(entry(i, u"A").start)[2], 0x00100000); }},
        {"a stream starting past the end", STG_E_DOCFILECORRUPT,
         "stream \"A\"): sector 0 of 10 is sector 2147483632",
         [&](const CFileImage& i, auto& b) { SetLe32(b, entry(i, u"A").fileOffset + 116, 0x7FFFFFF0); }},
        {"two streams sharing sectors", STG_E_DOCFILECORRUPT,
         "stream \"D\"): sector 2 (0x00000002) is used twice",
         [&](const CFileImage& i, auto& b)
         { SetLe32(b, entry(i, u"D").fileOffset + 116, entry(i, u"A").start); }},
        {"a chain running into the FAT", STG_E_DOCFILECORRUPT,
         "stream \"A\"): sector 28 (0x0000001C) is used twice",
         [&](const CFileImage& i, auto& b) { fatOf(i, b, entry(i, u"A").start, i.fatSectors[0]); }},
        {"a stream larger than its chain", STG_E_DOCFILECORRUPT,
         "stream \"A\"): needs 19532 sectors, but only",
         [&](const CFileImage& i, auto& b) { SetLe32(b, entry(i, u"A").fileOffset + 120, 10'000'000); }},
        {"a stream beyond 2 GB", STG_E_DOCFILECORRUPT, "size 2415919104 bytes, more than the 2 GB",
         [&](const CFileImage& i, auto& b) { SetLe32(b, entry(i, u"A").fileOffset + 120, 0x90000000u); }},
        {"a small stream larger than its mini chain", STG_E_DOCFILECORRUPT,
         "stream \"B\"): needs 63 mini sectors, but only 3 exist",
         [&](const CFileImage& i, auto& b) { SetLe32(b, entry(i, u"B").fileOffset + 120, 4000); }},
        {"a mini chain that loops", STG_E_DOCFILECORRUPT,
         "stream \"B\"): mini sector 0 (0x00000000) is used twice",
         [&](const CFileImage& i, auto& b)
         {
             const std::uint32_t start = entry(i, u"B").start;
             SetLe32(b, CFileImage::SectorOffset(i.Chain(i.firstMiniFat)[0]) + 4 * start, start);
         }},
        {"a mini stream larger than its chain", STG_E_DOCFILECORRUPT, "the mini stream: needs 195313 sectors",
         [&](const CFileImage& i, auto& b) { SetLe32(b, i.entries[0].fileOffset + 120, 100'000'000); }},
        {"a sibling link back to itself", STG_E_DOCFILECORRUPT,
         "its left sibling link leads to entry 1, which is in the tree already",
         [&](const CFileImage& i, auto& b)
         {
             const int a = i.Find(u"A");
             SetLe32(b, i.entries[a].fileOffset + 68, static_cast<std::uint32_t>(a));
         }},
        {"a child link back to the root", STG_E_DOCFILECORRUPT,
         "its child link leads to entry 0, which is in the tree already",
         [&](const CFileImage& i, auto& b) { SetLe32(b, entry(i, u"S").fileOffset + 76, 0); }},
        {"a link past the directory", STG_E_DOCFILECORRUPT,
         "its right sibling link leads to entry 5000, but the directory has 8 entries",
         [&](const CFileImage& i, auto& b) { SetLe32(b, entry(i, u"A").fileOffset + 72, 5000); }},
        {"a directory chain that loops", STG_E_DOCFILECORRUPT,
         "the directory: sector 27 (0x0000001B) is used twice",
         [&](const CFileImage& i, auto& b) { fatOf(i, b, i.dirChain.back(), i.dirChain.front()); }},
        {"a huge FAT sector count", STG_E_DOCFILECORRUPT, "header: 4294967295 FAT sectors, expected 1 to 29",
         [](const CFileImage&, auto& b) { SetLe32(b, 44, 0xFFFFFFFFu); }},
        {"a DIFAT chain that loops", STG_E_DOCFILECORRUPT,
         "DIFAT sector 1 is sector 500, which is in use already",
         [](const CFileImage&, auto& b)
         {
             // 400 FAT sectors: 109 in the header, the rest in a DIFAT sector that
             // names itself as its successor.
             b.resize(b.size() + 800 * 512, 0);
             SetLe32(b, 44, 400);
             for (std::uint32_t k = 0; k < 109; ++k)
             {
                 SetLe32(b, 76 + 4 * k, 300 + k);
             }
             SetLe32(b, 68, 500);
             SetLe32(b, 72, 3);
             for (std::uint32_t k = 0; k < 127; ++k)
             {
                 SetLe32(b, CFileImage::SectorOffset(500) + 4 * k, 501 + k);
             }
             SetLe32(b, CFileImage::SectorOffset(500) + 508, 500);
         }},
        {"a FAT sector listed twice", STG_E_DOCFILECORRUPT,
         "FAT sector 1 is sector 28, which is in use already",
         [](const CFileImage& i, auto& b)
         {
             SetLe32(b, 44, 2);
             SetLe32(b, 80, i.fatSectors[0]);
         }},
        {"no FAT at all", STG_E_DOCFILECORRUPT, "header: 0 FAT sectors",
         [](const CFileImage&, auto& b) { SetLe32(b, 44, 0); }},
        {"a wrong byte order mark", STG_E_INVALIDHEADER, "header: byte order mark 0xFFFF, expected 0xFFFE",
         [](const CFileImage&, auto& b) { b[28] = 0xFF; }},
        {"4 KB sectors", STG_E_INVALIDHEADER, "header: major version 0x4, expected 0x3",
         [](const CFileImage&, auto& b)
         {
             b[26] = 4;
             b[30] = 12;
         }},
        {"an unknown mini sector size", STG_E_INVALIDHEADER, "header: mini sector shift 0x7, expected 0x6",
         [](const CFileImage&, auto& b) { b[32] = 7; }},
        {"a root entry of another type", STG_E_DOCFILECORRUPT,
         "directory entry 0: type 1, expected the root (5)",
         [](const CFileImage& i, auto& b) { b[i.entries[0].fileOffset + 66] = 1; }},
        {"an entry of an unknown type", STG_E_DOCFILECORRUPT,
         "type 3, expected a storage (1) or a stream (2)",
         [&](const CFileImage& i, auto& b) { b[entry(i, u"A").fileOffset + 66] = 3; }},
        {"a name length of zero", STG_E_DOCFILECORRUPT,
         "name length 0 bytes, expected an even number from 2 to 64",
         [&](const CFileImage& i, auto& b) { b[entry(i, u"A").fileOffset + 64] = 0; }},
        {"a name length that is odd", STG_E_DOCFILECORRUPT, "name length 3 bytes",
         [&](const CFileImage& i, auto& b) { b[entry(i, u"A").fileOffset + 64] = 3; }},
        {"a directory starting past the end", STG_E_DOCFILECORRUPT,
         "the directory: after 0 sectors comes sector 16777215",
         [](const CFileImage&, auto& b) { SetLe32(b, 48, 0x00FFFFFF); }},
        {"the last sector cut short", STG_E_DOCFILECORRUPT,
         "FAT sector 0 is sector 0x1C, expected one of the 28 sectors",
         [](const CFileImage&, auto& b) { b.pop_back(); }},
        {"the last sector missing", STG_E_DOCFILECORRUPT,
         "FAT sector 0 is sector 0x1C, expected one of the 28 sectors",
         [](const CFileImage&, auto& b) { b.erase(b.end() - 512, b.end()); }},
        {"only the header", STG_E_DOCFILECORRUPT,
         "header: 1 FAT sectors, but the file has no sector after its header",
         [](const CFileImage&, auto& b) { b.resize(512); }},
        {"half a header", STG_E_FILEALREADYEXISTS, "shorter than a compound file's header",
         [](const CFileImage&, auto& b) { b.resize(300); }},
    };
    const CFileImage image(m_original);
    for (const auto& damage : cases)
    {
        auto bytes = m_original;
        damage.apply(image, bytes);
        const std::string path = PathOf("damaged.scn");
        WriteFile(path, bytes);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(OpenAndReadEverything(path), damage.expected) << damage.what;
        EXPECT_NE(CCfbError::LastText().find(damage.text), std::string::npos)
            << damage.what << ": " << CCfbError::LastText();
        EXPECT_EQ(OpenAndReadEverything(path, kOpen), damage.expected) << damage.what;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << damage.what;
    }
}

TEST_F(CfbRobustnessTest, ToleratedOddsReadAsTheStandardAllows)
{
    const CFileImage image(m_original);
    auto bytes = m_original;
    // Garbage in the upper half of a version 3 stream size is ignored.
    const int a = image.Find(u"A");
    SetLe32(bytes, image.entries[a].fileOffset + 124, 0xDEADBEEF);
    // A chain longer than its stream needs is cut where the stream ends.
    const auto chain = image.Chain(image.entries[a].start);
    SetLe32(bytes, image.FatEntryOffset(chain.back()), chain.front());
    WriteFile(m_path, bytes);
    {
        std::unique_ptr<CCfbStorage> root;
        ASSERT_EQ(CCfbStorage::Open(m_path, kOpen, root), S_OK);
        EXPECT_EQ(GetStream(*root, u"A"), Pattern(5000, 1));
        // Writing to such a file leaves it consistent.
        std::unique_ptr<CCfbStream> stream;
        ASSERT_EQ(root->OpenStream(u"A", kOpen, stream), S_OK);
        ASSERT_EQ(stream->Seek(0, STREAM_SEEK_END, nullptr), S_OK);
        ASSERT_EQ(WriteAll(*stream, Pattern(3000, 9)), S_OK);
    }
    std::unique_ptr<CCfbStorage> root;
    ASSERT_EQ(CCfbStorage::Open(m_path, kOpenRead, root), S_OK);
    auto expected = Pattern(5000, 1);
    const auto tail = Pattern(3000, 9);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(GetStream(*root, u"A"), expected);
}

// Random damage anywhere: every open ends with a result; a file that opens can be
// read whole, changed, and opened again.
TEST_F(CfbRobustnessTest, RandomDamageNeverBreaksTheReaderOrTheWriter)
{
    std::mt19937 random(1234);
    const std::string path = PathOf("random.scn");
    int opened = 0;
    for (int round = 0; round < 1500; ++round)
    {
        auto bytes = m_original;
        const int flips = 1 + static_cast<int>(random() % 6);
        for (int k = 0; k < flips; ++k)
        {
            // Mostly the header, tables and directory, where damage matters most.
            const std::size_t limit =
                (random() % 4 == 0) ? bytes.size() : std::min<std::size_t>(bytes.size(), 3584);
            bytes[random() % limit] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        }
        WriteFile(path, bytes);
        if (FAILED(OpenAndReadEverything(path)))
        {
            continue;
        }
        ++opened;
        {
            std::unique_ptr<CCfbStorage> root;
            ASSERT_EQ(CCfbStorage::Open(path, kOpen, root), S_OK) << round;
            std::unique_ptr<CCfbStream> stream;
            ASSERT_EQ(root->CreateStream(u"Added", kCreate, stream), S_OK) << round;
            ASSERT_EQ(WriteAll(*stream, Pattern(7000, round)), S_OK);
            stream.reset();
            std::vector<SCfbStat> elements;
            ASSERT_EQ(root->EnumElements(elements), S_OK);
            for (const auto& element : elements)
            {
                if (element.name != u"Added")
                {
                    ASSERT_EQ(root->DestroyElement(element.name), S_OK);
                    break;
                }
            }
        }
        ASSERT_EQ(OpenAndReadEverything(path), S_OK) << round;
        std::unique_ptr<CCfbStorage> root;
        ASSERT_EQ(CCfbStorage::Open(path, kOpenRead, root), S_OK);
        EXPECT_EQ(GetStream(*root, u"Added"), Pattern(7000, round)) << round;
    }
    EXPECT_GT(opened, 100); // the damage left enough files readable to exercise the writer
}
} // namespace
