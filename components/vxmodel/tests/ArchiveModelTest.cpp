// The model file as a whole: its name, creating, opening, loading, saving and closing it, damaged
// files, a full disk, and what independent readers make of a file the archive writes.

#include "compat/cfb/CfbStorage.h"
#include "compat/cfb/tests/CfbListing.h"
#include "components/vxmodel/fuzz/ModelFileWalk.h"
#include "components/vxmodel/tests/ArchiveTestSupport.h"
#include "components/vxmodel/tests/ModelTestSupport.h"

#include <filesystem>
#include <sstream>

namespace
{
using namespace archivetest;

std::u16string NameOf(IArchiveModel& archive)
{
    CComBSTR name;
    EXPECT_EQ(archive.get_FileName(&name), S_OK);
    return std::u16string(name ? static_cast<BSTR>(name) : u"");
}

LONG CountOf(IArchiveCollection& collection)
{
    LONG count = -1;
    EXPECT_EQ(collection.get_Count(&count), S_OK);
    return count;
}

class ArchiveModelTest : public CArchiveTest
{
protected:
    // A model file with two storages (one holding a storage of its own) and three streams at its root.
    void WriteTree(const std::string& name)
    {
        CComPtr<IArchiveStorage> root;
        CComPtr<IArchiveModel> archive = CreateArchive(name, root);
        CComPtr<IArchiveStorage> family = AddStorage(*root, u"F1");
        AddStream(*AddStorage(*family, u"S1"), u"Properties", {1, 2, 3, 4});
        AddStorage(*root, u"S2");
        CComPtr<IArchiveStream> text = AddStream(*root, u"Guids");
        const CComBSTR value(u"0123456789");
        const BSTR valueText = value;
        ASSERT_EQ(text->put_BSTR(&valueText), S_OK);
        AddStream(*root, u"Properties", Bytes(300, 7));
        AddStream(*root, u"Position", Bytes(5000, 9));
        ASSERT_EQ(archive->Save(), S_OK);
    }
};

TEST_F(ArchiveModelTest, FileNamesKeepAtMost259Characters)
{
    CComPtr<IArchiveModel> archive = NewArchive(u"");
    const std::u16string longest(259, u'n');
    EXPECT_EQ(archive->put_FileName(CComBSTR(longest.c_str())), S_OK);
    EXPECT_EQ(NameOf(*archive), longest);
    const std::u16string tooLong = longest + u"x";
    EXPECT_EQ(archive->put_FileName(CComBSTR(tooLong.c_str())), S_OK);
    EXPECT_EQ(NameOf(*archive), longest);
    EXPECT_EQ(archive->put_FileName(nullptr), S_OK);
    EXPECT_EQ(NameOf(*archive), u"");
    EXPECT_EQ(archive->get_FileName(nullptr), vxErrorInvalidPointer);
    EXPECT_EQ(TakeErrorDescription(), std::nullopt);
}

TEST_F(ArchiveModelTest, TraceReportsLongNamesAndMissingPointers)
{
    CComPtr<IModel> model = MakeModel();
    CRecordingSink* sink = nullptr;
    CComPtr<IDispatch> dispatch = MakeSink(&sink);
    DWORD cookie = 0;
    ASSERT_EQ(EventPoint(model)->Advise(dispatch, &cookie), S_OK);

    CComPtr<IArchiveModel> archive = NewArchive(u"");
    ASSERT_EQ(model->EnableTrace(1, 1), S_OK);
    const std::u16string tooLong(260, u'n');
    EXPECT_EQ(archive->put_FileName(CComBSTR(tooLong.c_str())), S_OK);
    const std::vector<std::string> lines = sink->Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Warning : File name too long (260)."), lines.end());

    ASSERT_EQ(model->EnableTrace(1, 2), S_OK);
    const std::size_t before = sink->Lines().size();
    EXPECT_EQ(archive->get_FileName(nullptr), vxErrorInvalidPointer);
    const std::vector<std::string> after = sink->Lines();
    EXPECT_EQ(std::vector<std::string>(after.begin() + static_cast<std::ptrdiff_t>(before), after.end()),
              (std::vector<std::string>{"CArchiveModel::get_FileName (pbstrFileName)", "ERROR (-2147155964)",
                                        "Invalid pointer."}));
    EXPECT_EQ(EventPoint(model)->Unadvise(cookie), S_OK);
}

TEST_F(ArchiveModelTest, OpeningFailsWithTheFileCodesAndLeavesTheArchiveClosed)
{
    WriteTree("held.scn");
    CComPtr<IArchiveStorage> heldRoot;
    CComPtr<IArchiveModel> held = OpenArchive("held.scn", heldRoot);
    WriteFileBytes(PathOf("plain.txt"), "not a model file");
    struct SCase
    {
        const char* what;
        std::u16string path;
        HRESULT result;
        const char* description;
    };
    const SCase cases[] = {
        {"missing file", U16(PathOf("missing.scn")), STG_E_FILENOTFOUND, "File not found."},
        {"not a compound file", U16(PathOf("plain.txt")), STG_E_FILEALREADYEXISTS, "File already exists."},
        {"open elsewhere", U16(PathOf("held.scn")), STG_E_SHAREVIOLATION, nullptr},
        {"no name", u"", STG_E_INVALIDNAME, "Invalid name."},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CComPtr<IArchiveModel> archive = NewArchive(c.path);
        ClearErrorInfo();
        EXPECT_EQ(archive->Open(vxFileReadWrite), c.result);
        EXPECT_EQ(TakeErrorDescription(),
                  c.description != nullptr ? std::optional<std::string>(c.description) : std::nullopt);
        CComPtr<IArchiveStorage> root;
        EXPECT_EQ(archive->get_Root(&root), S_OK);
        EXPECT_EQ(root, nullptr);
        EXPECT_EQ(NameOf(*archive), c.path);
    }
}

TEST_F(ArchiveModelTest, ClosedArchiveAnswersPlainly)
{
    CComPtr<IArchiveModel> archive = NewArchive(U16(PathOf("never.scn")));
    EXPECT_EQ(archive->Close(), S_OK);
    CComPtr<IArchiveStorage> root;
    EXPECT_EQ(archive->get_Root(&root), S_OK);
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(archive->Save(), E_UNEXPECTED);
    EXPECT_EQ(archive->get_Root(nullptr), E_POINTER);
    EXPECT_EQ(TakeErrorDescription(), "Invalid pointer.");
    EXPECT_FALSE(std::filesystem::exists(PathOf("never.scn")));
}

TEST_F(ArchiveModelTest, LoadOpensTheWholeTreeInTheFileOrder)
{
    WriteTree("tree.scn");
    CComPtr<IArchiveStorage> root;
    CComPtr<IArchiveModel> archive = OpenArchive("tree.scn", root);
    ASSERT_TRUE(root);
    CComPtr<IArchiveStorages> storages;
    CComPtr<IArchiveStreams> streams;
    ASSERT_EQ(root->get_Storages(&storages), S_OK);
    ASSERT_EQ(root->get_Streams(&streams), S_OK);
    EXPECT_EQ(CountOf(*storages), 2);
    EXPECT_EQ(CountOf(*streams), 3);
    CComBSTR key;
    EXPECT_EQ(streams->get_KeyAt(0, &key), S_OK);
    EXPECT_EQ(std::u16string(key), u"Guids") << "shorter names first";

    CComPtr<IArchiveStorage> family;
    ASSERT_EQ(storages->get_ItemKey(CComBSTR(u"F1"), &family), S_OK);
    CComPtr<IArchiveStorages> children;
    ASSERT_EQ(family->get_Storages(&children), S_OK);
    CComPtr<IArchiveStorage> scan;
    ASSERT_EQ(children->get_ItemKey(CComBSTR(u"S1"), &scan), S_OK);
    CComPtr<IArchiveStreams> scanStreams;
    ASSERT_EQ(scan->get_Streams(&scanStreams), S_OK);
    CComPtr<IArchiveStream> properties;
    ASSERT_EQ(scanStreams->get_ItemKey(CComBSTR(u"Properties"), &properties), S_OK);
    EXPECT_EQ(StreamBytes(*properties), (Bytes{1, 2, 3, 4}));

    CComPtr<IArchiveStream> guids;
    ASSERT_EQ(streams->get_ItemKey(CComBSTR(u"Guids"), &guids), S_OK);
    CComBSTR text;
    EXPECT_EQ(guids->get_BSTR(&text), S_OK);
    EXPECT_EQ(std::u16string(text), u"0123456789");

    // Loading again starts from empty lists and finds the same, once nothing below is held.
    family.Release();
    children.Release();
    scan.Release();
    scanStreams.Release();
    properties.Release();
    guids.Release();
    EXPECT_EQ(root->Load(vxFileReadWrite), S_OK);
    EXPECT_EQ(CountOf(*storages), 2);
    EXPECT_EQ(CountOf(*streams), 3);
}

TEST_F(ArchiveModelTest, CreateReplacesAnExistingModelFile)
{
    WriteTree("again.scn");
    CComPtr<IArchiveStorage> root;
    CComPtr<IArchiveModel> archive = CreateArchive("again.scn", root);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->Load(vxFileReadWrite), S_OK);
    CComPtr<IArchiveStorages> storages;
    ASSERT_EQ(root->get_Storages(&storages), S_OK);
    EXPECT_EQ(CountOf(*storages), 0);
}

TEST_F(ArchiveModelTest, DamagedFilesGiveErrorCodes)
{
    WriteTree("good.scn");
    const std::string good = ReadFileBytes(PathOf("good.scn"));
    ASSERT_GT(good.size(), 2048u);

    // A file whose stream holds a text count past its end, written through the archive.
    {
        CComPtr<IArchiveStorage> root;
        CComPtr<IArchiveModel> archive = CreateArchive("text.scn", root);
        AddStream(*root, u"Guids", {0xF0, 0xFF, 0xFF, 0x7F, 'a', 0});
        ASSERT_EQ(archive->Save(), S_OK);
    }
    struct SCase
    {
        const char* what;
        std::string bytes;
        HRESULT open;
        std::optional<std::vector<HRESULT>> texts;
    };
    std::string directory = good;
    // The directory starts at the sector the header names (offset 48); fill its first entry.
    const std::uint32_t directorySector =
        static_cast<std::uint8_t>(good[48]) | static_cast<std::uint8_t>(good[49]) << 8 |
        static_cast<std::uint8_t>(good[50]) << 16 | static_cast<std::uint8_t>(good[51]) << 24;
    const std::size_t entry = 512 + std::size_t{directorySector} * 512;
    ASSERT_LT(entry + 128, directory.size());
    std::fill(directory.begin() + static_cast<std::ptrdiff_t>(entry) + 64,
              directory.begin() + static_cast<std::ptrdiff_t>(entry) + 128, '\xFF');
    std::string header = good;
    header[0] = 'X';
    const SCase cases[] = {
        {"whole file", good, S_OK, std::nullopt},
        {"cut after the header", good.substr(0, 600), STG_E_DOCFILECORRUPT, std::nullopt},
        {"cut in half", good.substr(0, good.size() / 2), STG_E_DOCFILECORRUPT, std::nullopt},
        {"damaged directory", directory, STG_E_DOCFILECORRUPT, std::nullopt},
        {"wrong signature", header, STG_E_FILEALREADYEXISTS, std::nullopt},
        {"empty file", std::string(), STG_E_FILEALREADYEXISTS, std::nullopt},
        {"text count past the stream", ReadFileBytes(PathOf("text.scn")), S_OK,
         std::vector<HRESULT>{vxErrorStreamReadError}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteFileBytes(PathOf("damaged.scn"), c.bytes);
        const SModelFileWalk walk = WalkModelFile(U16(PathOf("damaged.scn")));
        EXPECT_EQ(walk.open, c.open);
        if (SUCCEEDED(c.open))
        {
            EXPECT_EQ(walk.load, S_OK);
            if (c.texts)
            {
                EXPECT_EQ(walk.texts, *c.texts);
            }
        }
    }
}

// Loading recurses into each storage: a file nesting storages deeper than any model does is refused
// before the recursion can exhaust the stack.
TEST_F(ArchiveModelTest, StoragesNestedPastAnyModelAreRefused)
{
    for (const int depth : {255, 300})
    {
        SCOPED_TRACE(depth);
        const std::string name = "deep" + std::to_string(depth) + ".scn";
        {
            CComPtr<IArchiveStorage> root;
            CComPtr<IArchiveModel> archive = CreateArchive(name, root);
            CComPtr<IArchiveStorage> storage = root;
            for (int level = 0; level < depth; ++level)
            {
                storage = AddStorage(*storage, u"F");
            }
            ASSERT_EQ(archive->Save(), S_OK);
        }
        const SModelFileWalk walk = WalkModelFile(U16(PathOf(name)));
        EXPECT_EQ(walk.open, S_OK);
        EXPECT_EQ(walk.load, depth < 256 ? S_OK : vxErrorUnsupportedFile);
    }
}

TEST_F(ArchiveModelTest, FullDiskLeavesTheLastSavedFile)
{
    WriteTree("full.scn");
    const std::string saved = ReadFileBytes(PathOf("full.scn"));
    const int exit =
        RunWithFileSizeLimit(saved.size() + 4096,
                             [&]
                             {
                                 CComPtr<IArchiveStorage> root;
                                 CComPtr<IArchiveModel> archive = OpenArchive("full.scn", root);
                                 CComPtr<IArchiveStreams> streams;
                                 root->get_Streams(&streams);
                                 CComPtr<IArchiveStream> position;
                                 streams->get_ItemKey(CComBSTR(u"Position"), &position);
                                 const Bytes big(256 * 1024, 1);
                                 HRESULT hr = position->Seek(0);
                                 if (SUCCEEDED(hr))
                                 {
                                     hr = position->WriteData(big.data(), static_cast<LONG>(big.size()));
                                 }
                                 if (SUCCEEDED(hr))
                                 {
                                     hr = archive->Save();
                                 }
                                 return FAILED(hr) ? 0 : 1;
                             });
    EXPECT_EQ(exit, 0) << "the write or the save fails on a full disk";
    const SModelFileWalk walk = WalkModelFile(U16(PathOf("full.scn")));
    EXPECT_EQ(walk.open, S_OK);
    EXPECT_EQ(walk.storages, 4);
    EXPECT_EQ(walk.streams, 4);
    CComPtr<IArchiveStorage> root;
    CComPtr<IArchiveModel> archive = OpenArchive("full.scn", root);
    CComPtr<IArchiveStreams> streams;
    ASSERT_EQ(root->get_Streams(&streams), S_OK);
    CComPtr<IArchiveStream> position;
    ASSERT_EQ(streams->get_ItemKey(CComBSTR(u"Position"), &position), S_OK);
    EXPECT_EQ(StreamBytes(*position), Bytes(5000, 9));
}

TEST_F(ArchiveModelTest, IndependentReadersReadWhatTheArchiveWrites)
{
    using namespace cfbtest;
    std::string output;
    ASSERT_TRUE(RunCommand("/usr/bin/python3 -c 'import olefile' 2>&1", output))
        << "python3-olefile is missing for /usr/bin/python3 (scripts/setup.sh installs it): " << output;
    ASSERT_TRUE(RunCommand("command -v gsf", output) && !output.empty())
        << "gsf from libgsf-bin is missing (scripts/setup.sh installs it)";
    const std::string gsf = output.substr(0, output.find('\n'));

    WriteTree("shared.scn");
    const std::string path = PathOf("shared.scn");
    const CListing ours = ListWithOurs(path);
    ASSERT_EQ(ours.size(), 7u);

    ASSERT_TRUE(
        RunCommand("/usr/bin/python3 " + Quote(kOlefileScript) + " list " + Quote(path) + " 2>&1", output))
        << output;
    CListing olefile;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        EXPECT_TRUE(ParseOlefileLine(line, olefile)) << line;
    }
    EXPECT_EQ(olefile, ours);

    ASSERT_TRUE(RunCommand(Quote(gsf) + " list " + Quote(path) + " 2>&1", output)) << output;
    for (const char* name : {"F1", "S2", "Guids", "Properties", "Position"})
    {
        EXPECT_NE(output.find(name), std::string::npos) << name << " in\n" << output;
    }
    ASSERT_TRUE(RunCommand(Quote(gsf) + " cat " + Quote(path) + " F1/S1/Properties", output));
    EXPECT_EQ(output, std::string("\x01\x02\x03\x04"));
}
} // namespace

// Walking a model file reads every element's records with the element base's own readers: records
// that a damaged file cuts short or inflates are refused one by one, and the good ones still read.
TEST_F(ArchiveModelTest, WalkReadsEveryElementsRecords)
{
    {
        CComPtr<IArchiveStorage> root;
        CComPtr<IArchiveModel> archive = CreateArchive("records.scn", root);
        CComPtr<IArchiveStorage> good = AddStorage(*root, u"F1");
        ASSERT_EQ(CElementPosition().Write(AddStream(*good, u"Position")), S_OK);
        ASSERT_EQ(CMarkerList().Write(AddStream(*good, u"Markers")), S_OK);
        ASSERT_EQ(CChildGuidMap().Write(AddStream(*good, u"Guids")), S_OK);
        CComPtr<IArchiveStorage> bad = AddStorage(*root, u"S1");
        AddStream(*bad, u"Properties", {2, 0, 0, 0, 'a', 'b'});
        AddStream(*bad, u"Position", Bytes(10, 1));
        // A marker count and a child count far beyond what their streams hold.
        AddStream(*bad, u"Markers", {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0});
        AddStream(*bad, u"Guids", {0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 1, 0, 0, 0});
        ASSERT_EQ(archive->Save(), S_OK);
    }
    const SModelFileWalk walk = WalkModelFile(U16(PathOf("records.scn")));
    ASSERT_EQ(walk.load, S_OK);
    EXPECT_EQ(walk.records, 3);
    EXPECT_EQ(walk.failedRecords, 4);
}
