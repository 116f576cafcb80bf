#include "compat/cfb/tests/CfbTestSupport.h"

#include <algorithm>
#include <array>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace cfbtest;

namespace
{
class CfbStorageTest : public CTempFolderTest
{
protected:
    std::unique_ptr<CCfbStorage> CreateFile(const std::string& name = "model.scn")
    {
        std::unique_ptr<CCfbStorage> root;
        EXPECT_EQ(CCfbStorage::Create(PathOf(name), kCreate, root), S_OK);
        return root;
    }
    std::unique_ptr<CCfbStorage> OpenFile(const std::string& name = "model.scn", std::uint32_t mode = kOpen)
    {
        std::unique_ptr<CCfbStorage> root;
        EXPECT_EQ(CCfbStorage::Open(PathOf(name), mode, root), S_OK);
        return root;
    }
    static std::vector<std::u16string> Names(CCfbStorage& storage)
    {
        std::vector<SCfbStat> elements;
        EXPECT_EQ(storage.EnumElements(elements), S_OK);
        std::vector<std::u16string> names;
        for (const auto& element : elements)
        {
            names.push_back(element.name);
        }
        return names;
    }
};

TEST_F(CfbStorageTest, FileTestsAndOpenErrorsUseThePlatformCodes)
{
    const std::string missing = PathOf("missing.scn");
    const std::string text = PathOf("notes.txt");
    const std::string empty = PathOf("empty.scn");
    WriteFile(text, std::vector<std::uint8_t>(2000, 'x'));
    WriteFile(empty, {});
    std::unique_ptr<CCfbStorage> root;

    EXPECT_EQ(CCfbStorage::IsStorageFile(missing), STG_E_FILENOTFOUND);
    EXPECT_EQ(CCfbStorage::IsStorageFile(text), S_FALSE);
    EXPECT_EQ(CCfbStorage::IsStorageFile(empty), S_FALSE);
    EXPECT_EQ(CCfbStorage::Open(missing, kOpen, root), STG_E_FILENOTFOUND);
    // An existing file that is no compound file: the platform says "already exists".
    EXPECT_EQ(CCfbStorage::Open(text, kOpen, root), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(CCfbStorage::Open(empty, kOpen, root), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(ReadFile(text), std::vector<std::uint8_t>(2000, 'x'));
    EXPECT_EQ(CCfbStorage::Create(PathOf("no/such/folder.scn"), kCreate, root), STG_E_PATHNOTFOUND);
    EXPECT_EQ(root, nullptr);

    root = CreateFile();
    EXPECT_EQ(CCfbStorage::IsStorageFile(PathOf("model.scn")), S_OK);
}

TEST_F(CfbStorageTest, CreateReplacesOnlyWithTheCreateFlag)
{
    {
        auto root = CreateFile();
        PutStream(*root, u"Old", Pattern(10, 1));
    }
    std::unique_ptr<CCfbStorage> root;
    EXPECT_EQ(CCfbStorage::Create(PathOf("model.scn"), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root),
              STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(Names(*OpenFile()), std::vector<std::u16string>{u"Old"});

    root = CreateFile();
    EXPECT_TRUE(Names(*root).empty());
}

TEST_F(CfbStorageTest, RefusesModesOutsideDirectExclusiveUse)
{
    CreateFile();
    const std::string path = PathOf("model.scn");
    std::unique_ptr<CCfbStorage> root;
    for (const std::uint32_t mode :
         {STGM_READ | STGM_SHARE_EXCLUSIVE | STGM_CREATE, kCreate | STGM_TRANSACTED,
          STGM_READWRITE | STGM_SHARE_DENY_NONE | STGM_CREATE, kCreate | STGM_CONVERT})
    {
        EXPECT_EQ(CCfbStorage::Create(path, mode, root), STG_E_INVALIDFLAG) << mode;
    }
    for (const std::uint32_t mode : {kOpen | STGM_TRANSACTED, STGM_READWRITE | STGM_SHARE_DENY_WRITE,
                                     kOpen | STGM_CREATE, std::uint32_t{3 | STGM_SHARE_EXCLUSIVE}})
    {
        EXPECT_EQ(CCfbStorage::Open(path, mode, root), STG_E_INVALIDFLAG) << mode;
    }
    root = OpenFile();
    std::unique_ptr<CCfbStream> stream;
    EXPECT_EQ(root->CreateStream(u"s", STGM_READWRITE | STGM_CREATE, stream), STG_E_INVALIDFLAG);
    EXPECT_EQ(root->CreateStream(u"s", kCreate | STGM_TRANSACTED, stream), STG_E_INVALIDFLAG);
    EXPECT_EQ(root->CreateStream(u"s", kCreate, stream), S_OK);
    stream.reset();
    EXPECT_EQ(root->OpenStream(u"s", kOpen | STGM_CREATE, stream), STG_E_INVALIDFLAG);
}

TEST_F(CfbStorageTest, AnOpenFileIsExclusiveWithinAndAcrossProcesses)
{
    auto root = CreateFile();
    const std::string path = PathOf("model.scn");
    std::unique_ptr<CCfbStorage> second;
    EXPECT_EQ(CCfbStorage::Open(path, kOpen, second), STG_E_SHAREVIOLATION);
    EXPECT_EQ(CCfbStorage::Open(path, STGM_READ | STGM_SHARE_DENY_WRITE, second), STG_E_SHAREVIOLATION);
    EXPECT_EQ(CCfbStorage::Create(path, kCreate, second), STG_E_SHAREVIOLATION);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        std::unique_ptr<CCfbStorage> other;
        ::_exit(CCfbStorage::Open(path, kOpen, other) == STG_E_SHAREVIOLATION ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // A handle below the root keeps the file open and locked.
    std::unique_ptr<CCfbStream> stream;
    ASSERT_EQ(root->CreateStream(u"s", kCreate, stream), S_OK);
    root.reset();
    EXPECT_EQ(CCfbStorage::Open(path, kOpen, second), STG_E_SHAREVIOLATION);
    stream.reset();
    EXPECT_EQ(CCfbStorage::Open(path, kOpen, second), S_OK);
}

TEST_F(CfbStorageTest, ReadersThatDenyWritingShareTheFile)
{
    CreateFile();
    const std::string path = PathOf("model.scn");
    std::unique_ptr<CCfbStorage> first, second, writer;
    ASSERT_EQ(CCfbStorage::Open(path, STGM_READ | STGM_SHARE_DENY_WRITE, first), S_OK);
    EXPECT_EQ(CCfbStorage::Open(path, STGM_READ | STGM_SHARE_DENY_WRITE, second), S_OK);
    EXPECT_EQ(CCfbStorage::Open(path, kOpen, writer), STG_E_SHAREVIOLATION);
}

TEST_F(CfbStorageTest, ElementsPersistWithTheirTypesSizesAndClass)
{
    const std::array<std::uint8_t, 16> clsid{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    {
        auto root = CreateFile();
        std::unique_ptr<CCfbStorage> family;
        ASSERT_EQ(root->CreateStorage(u"F1", kCreate, family), S_OK);
        ASSERT_EQ(family->SetClass(clsid), S_OK);
        PutStream(*family, u"Properties", Pattern(276, 1));
        PutStream(*family, u"Topology", Pattern(50000, 2));
        std::unique_ptr<CCfbStorage> scan;
        ASSERT_EQ(family->CreateStorage(u"S1", kCreate, scan), S_OK);
        PutStream(*scan, u"Empty", {});
    }
    auto root = OpenFile();
    std::vector<SCfbStat> top;
    ASSERT_EQ(root->EnumElements(top), S_OK);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].type, STGTY_STORAGE);
    EXPECT_EQ(top[0].clsid, clsid);
    EXPECT_NE(top[0].creationTime, 0u);

    std::unique_ptr<CCfbStorage> family;
    ASSERT_EQ(root->OpenStorage(u"F1", kOpen, family), S_OK);
    std::vector<SCfbStat> children;
    ASSERT_EQ(family->EnumElements(children), S_OK);
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0].name, u"S1");
    EXPECT_EQ(children[0].type, STGTY_STORAGE);
    EXPECT_EQ(children[1].name, u"Topology");
    EXPECT_EQ(children[1].size, 50000u);
    EXPECT_EQ(children[2].name, u"Properties");
    EXPECT_EQ(children[2].type, STGTY_STREAM);
    EXPECT_EQ(GetStream(*family, u"Properties"), Pattern(276, 1));
    EXPECT_EQ(GetStream(*family, u"Topology"), Pattern(50000, 2));

    std::unique_ptr<CCfbStorage> scan;
    ASSERT_EQ(family->OpenStorage(u"S1", kOpen, scan), S_OK);
    EXPECT_TRUE(GetStream(*scan, u"Empty").empty());
}

TEST_F(CfbStorageTest, OpeningAndCreatingElementsReportTheStandardErrors)
{
    auto root = CreateFile();
    PutStream(*root, u"Stream", Pattern(5, 1));
    std::unique_ptr<CCfbStorage> storage;
    std::unique_ptr<CCfbStream> stream;
    ASSERT_EQ(root->CreateStorage(u"Storage", kCreate, storage), S_OK);

    EXPECT_EQ(root->OpenStream(u"missing", kOpen, stream), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->OpenStorage(u"Stream", kOpen, storage), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->OpenStream(u"Storage", kOpen, stream), STG_E_FILENOTFOUND);
    // The storage handle from above was released by the failed open; open it again twice.
    EXPECT_EQ(root->OpenStorage(u"Storage", kOpen, storage), S_OK);
    std::unique_ptr<CCfbStorage> again;
    EXPECT_EQ(root->OpenStorage(u"Storage", kOpen, again), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->CreateStream(u"Stream", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, stream),
              STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(root->DestroyElement(u"missing"), STG_E_FILENOTFOUND);

    // STGM_CREATE replaces an element, whatever its type.
    ASSERT_EQ(root->CreateStream(u"Stream", kCreate, stream), S_OK);
    EXPECT_TRUE(ReadAll(*stream).empty());
    std::unique_ptr<CCfbStorage> replaced;
    EXPECT_EQ(root->CreateStorage(u"Stream", kCreate, replaced), S_OK);
    std::uint32_t written = 0;
    EXPECT_EQ(stream->Write("x", 1, &written), STG_E_REVERTED);
}

TEST_F(CfbStorageTest, NamesAreLimitedAndCompareCaseInsensitively)
{
    auto root = CreateFile();
    std::unique_ptr<CCfbStream> stream;
    const std::u16string longest(31, u'n');
    EXPECT_EQ(root->CreateStream(longest, kCreate, stream), S_OK);
    EXPECT_EQ(root->CreateStream(longest + u"n", kCreate, stream), STG_E_INVALIDNAME);
    for (const std::u16string& name :
         std::vector<std::u16string>{u"", u"a/b", u"a\\b", u"a:b", u"a!b", std::u16string(u"a\0b", 3)})
    {
        EXPECT_EQ(root->CreateStream(name, kCreate, stream), STG_E_INVALIDNAME);
    }

    PutStream(*root, u"Scan", Pattern(3, 7));
    EXPECT_EQ(root->CreateStream(u"SCAN", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, stream),
              STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(GetStream(*root, u"sCaN"), Pattern(3, 7));
    PutStream(*root, u"äö", Pattern(2, 8));
    EXPECT_EQ(GetStream(*root, u"ÄÖ"), Pattern(2, 8));
}

TEST_F(CfbStorageTest, EnumerationFollowsTheSiblingOrderOfTheFormat)
{
    {
        auto root = CreateFile();
        for (const char16_t* name : {u"S10", u"Properties", u"S2", u"b", u"S1", u"A", u"Position", u"s3"})
        {
            PutStream(*root, name, {});
        }
    }
    const std::vector<std::u16string> expected{u"A",  u"b",   u"S1",       u"S2",
                                               u"s3", u"S10", u"Position", u"Properties"};
    EXPECT_EQ(Names(*OpenFile()), expected);
}

TEST_F(CfbStorageTest, DestroyRemovesEverythingBelowAndRevertsOpenHandles)
{
    auto root = CreateFile();
    std::unique_ptr<CCfbStorage> scan, inner;
    std::unique_ptr<CCfbStream> topology;
    ASSERT_EQ(root->CreateStorage(u"S1", kCreate, scan), S_OK);
    ASSERT_EQ(scan->CreateStorage(u"Inner", kCreate, inner), S_OK);
    ASSERT_EQ(inner->CreateStream(u"Topology", kCreate, topology), S_OK);
    ASSERT_EQ(WriteAll(*topology, Pattern(9000, 3)), S_OK);
    PutStream(*root, u"Keep", Pattern(100, 4));

    ASSERT_EQ(root->DestroyElement(u"S1"), S_OK);
    std::uint32_t done = 0;
    char byte = 0;
    SCfbStat stat;
    std::vector<SCfbStat> elements;
    std::unique_ptr<CCfbStream> stream;
    EXPECT_EQ(topology->Read(&byte, 1, &done), STG_E_REVERTED);
    EXPECT_EQ(topology->Write("x", 1, &done), STG_E_REVERTED);
    EXPECT_EQ(topology->SetSize(10), STG_E_REVERTED);
    EXPECT_EQ(topology->Seek(0, STREAM_SEEK_END, nullptr), STG_E_REVERTED);
    EXPECT_EQ(topology->Stat(stat), STG_E_REVERTED);
    EXPECT_EQ(topology->Commit(STGC_DEFAULT), STG_E_REVERTED);
    EXPECT_EQ(scan->EnumElements(elements), STG_E_REVERTED);
    EXPECT_EQ(scan->CreateStream(u"New", kCreate, stream), STG_E_REVERTED);
    EXPECT_EQ(inner->OpenStream(u"Topology", kOpen, stream), STG_E_REVERTED);
    EXPECT_EQ(root->OpenStorage(u"S1", kOpen, scan), STG_E_FILENOTFOUND);
    topology.reset();
    inner.reset();
    scan.reset();

    ASSERT_EQ(root->CreateStorage(u"S1", kCreate, scan), S_OK); // the name is free again
    root.reset();
    scan.reset();
    root = OpenFile();
    EXPECT_EQ(Names(*root), (std::vector<std::u16string>{u"S1", u"Keep"}));
    ASSERT_EQ(root->OpenStorage(u"S1", kOpen, scan), S_OK);
    EXPECT_TRUE(Names(*scan).empty());
    EXPECT_EQ(GetStream(*root, u"Keep"), Pattern(100, 4));
}

TEST_F(CfbStorageTest, RenamingAnOpenElementKeepsItsHandlesWorking)
{
    {
        auto root = CreateFile();
        std::unique_ptr<CCfbStorage> family;
        std::unique_ptr<CCfbStream> properties;
        ASSERT_EQ(root->CreateStorage(u"Old", kCreate, family), S_OK);
        ASSERT_EQ(family->CreateStream(u"Properties", kCreate, properties), S_OK);
        PutStream(*root, u"Other", {});

        ASSERT_EQ(root->RenameElement(u"Old", u"New"), S_OK);
        ASSERT_EQ(WriteAll(*properties, Pattern(300, 5)), S_OK);
        PutStream(*family, u"Position", Pattern(178, 6));

        EXPECT_EQ(root->RenameElement(u"New", u"OTHER"), STG_E_ACCESSDENIED);
        EXPECT_EQ(root->RenameElement(u"Old", u"Again"), STG_E_FILENOTFOUND);
        EXPECT_EQ(root->RenameElement(u"New", std::u16string(32, u'x')), STG_E_INVALIDNAME);
        EXPECT_EQ(root->RenameElement(u"new", u"NEW"), S_OK); // a change of case only
    }
    auto root = OpenFile();
    EXPECT_EQ(Names(*root), (std::vector<std::u16string>{u"NEW", u"Other"}));
    std::unique_ptr<CCfbStorage> family;
    ASSERT_EQ(root->OpenStorage(u"New", kOpen, family), S_OK);
    EXPECT_EQ(GetStream(*family, u"Properties"), Pattern(300, 5));
    EXPECT_EQ(GetStream(*family, u"Position"), Pattern(178, 6));
}

TEST_F(CfbStorageTest, AReadOnlyFileRefusesEveryChange)
{
    {
        auto root = CreateFile();
        PutStream(*root, u"Data", Pattern(10, 1));
    }
    const auto before = ReadFile(PathOf("model.scn"));
    {
        auto root = OpenFile("model.scn", kOpenRead);
        std::unique_ptr<CCfbStream> stream;
        std::unique_ptr<CCfbStorage> storage;
        EXPECT_EQ(root->CreateStream(u"New", kCreate, stream), STG_E_ACCESSDENIED);
        EXPECT_EQ(root->CreateStorage(u"New", kCreate, storage), STG_E_ACCESSDENIED);
        EXPECT_EQ(root->DestroyElement(u"Data"), STG_E_ACCESSDENIED);
        EXPECT_EQ(root->RenameElement(u"Data", u"Other"), STG_E_ACCESSDENIED);
        EXPECT_EQ(root->OpenStream(u"Data", kOpen, stream), STG_E_ACCESSDENIED);
        ASSERT_EQ(root->OpenStream(u"Data", kOpenRead, stream), S_OK);
        std::uint32_t written = 0;
        EXPECT_EQ(stream->Write("x", 1, &written), STG_E_ACCESSDENIED);
        EXPECT_EQ(stream->SetSize(0), STG_E_ACCESSDENIED);
        EXPECT_EQ(ReadAll(*stream), Pattern(10, 1));
        EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    EXPECT_EQ(ReadFile(PathOf("model.scn")), before);
}

TEST_F(CfbStorageTest, WritesCountWithoutCommitAndCommitPublishesThem)
{
    {
        auto root = CreateFile();
        PutStream(*root, u"Uncommitted", Pattern(5000, 1));
    }
    {
        auto root = OpenFile();
        EXPECT_EQ(GetStream(*root, u"Uncommitted"), Pattern(5000, 1));
        PutStream(*root, u"Committed", Pattern(700, 2));
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        // A copy taken while the file is still open already holds the committed state.
        WriteFile(PathOf("copy.scn"), ReadFile(PathOf("model.scn")));
    }
    auto copy = OpenFile("copy.scn");
    EXPECT_EQ(GetStream(*copy, u"Committed"), Pattern(700, 2));
    EXPECT_EQ(GetStream(*copy, u"Uncommitted"), Pattern(5000, 1));
}

TEST_F(CfbStorageTest, ElementsOfAFileMayBeUsedFromSeveralThreads)
{
    auto root = CreateFile();
    std::vector<std::unique_ptr<CCfbStream>> streams(4);
    for (std::size_t i = 0; i < streams.size(); ++i)
    {
        ASSERT_EQ(root->CreateStream(u"T" + std::u16string(1, static_cast<char16_t>(u'0' + i)), kCreate,
                                     streams[i]),
                  S_OK);
    }
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < streams.size(); ++i)
    {
        threads.emplace_back(
            [&, i]
            {
                const auto chunk = Pattern(1000, static_cast<std::uint32_t>(i));
                for (int k = 0; k < 50; ++k)
                {
                    EXPECT_EQ(WriteAll(*streams[i], chunk), S_OK);
                }
            });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    for (std::size_t i = 0; i < streams.size(); ++i)
    {
        const auto bytes = ReadAll(*streams[i]);
        ASSERT_EQ(bytes.size(), 50000u);
        const auto chunk = Pattern(1000, static_cast<std::uint32_t>(i));
        for (int k = 0; k < 50; ++k)
        {
            EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), bytes.begin() + k * 1000));
        }
    }
}
} // namespace
