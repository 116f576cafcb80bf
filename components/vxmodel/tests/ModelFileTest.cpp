// The model's file life cycle: working files, saves that never lose the last good file, checkpoints,
// round trips and bad input.
#include "compat/Utf.h"
#include "compat/cfb/CfbStorage.h"
#include "compat/cfb/CfbStream.h"
#include "compat/cfb/StorageFlags.h"
#include "compat/com/ComBstr.h"
#include "compat/registry/tests/ScratchRegistry.h"
#include "components/vxmodel/CElementProperties.h"
#include "components/vxmodel/CWorkingFiles.h"
#include "components/vxmodel/IArchiveStorage.h"
#include "components/vxmodel/IArchiveStream.h"
#include "components/vxmodel/IArchiveStreams.h"
#include "components/vxmodel/IScan.h"
#include "components/vxmodel/MethodTrace.h"
#include "components/vxmodel/Model.h"
#include "components/vxmodel/VXModelAccess.h"
#include "components/vxmodel/tests/ModelTestSupport.h"
#include "shared/platform/tests/FileTestSupport.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Pattern(std::size_t size, int seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
    {
        bytes[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed) * 131 + (i >> 9)) & 0xFF);
    }
    return bytes;
}

std::string GetStream(IModelElement* element, const char16_t* name, std::size_t size)
{
    CComPtr<IArchiveStorage> storage;
    CComPtr<IArchiveStreams> streams;
    CComPtr<IArchiveStream> stream;
    std::string bytes(size, '\0');
    if (FAILED(element->get_Element(&storage)) || FAILED(storage->get_Streams(&streams)) ||
        FAILED(streams->get_ItemKey(CComBSTR(name), &stream)) || FAILED(stream->Seek(0)) ||
        FAILED(stream->ReadData(bytes.data(), static_cast<LONG>(size))))
    {
        return "<unreadable>";
    }
    return bytes;
}

std::string GuidOf(IModelElement* element)
{
    CComBSTR guid;
    return SUCCEEDED(element->get_GUID(&guid)) ? guid.ToUtf8() : "<none>";
}

class ModelFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_scratch = std::make_unique<CScratchRegistry>();
        m_model = NewModel();
    }

    static CComPtr<IModel> NewModel()
    {
        CComPtr<IModel> model = MakeModel();
        EXPECT_EQ(S_OK, model->AccessKey(VXAccessConstant()));
        return model;
    }

    std::string Path(const std::string& leaf) const { return m_folder / leaf; }
    CComBSTR Name(const std::string& leaf) const { return CComBSTR::FromUtf8(Path(leaf)); }

    // The names in the scratch folder.
    std::set<std::string> Files() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path()))
        {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    CComPtr<IFamily> Root(IModel* model) const
    {
        CComPtr<IFamily> root;
        EXPECT_EQ(S_OK, model->get_Root(&root));
        return root;
    }

    // A saved model file "<leaf>" holding one family with one scan, each with a stream of its own.
    void SaveSmallModel(const std::string& leaf)
    {
        ASSERT_EQ(S_OK, m_model->Create(Name(leaf), vxFileReadWrite));
        CComPtr<IFamily> family;
        CComPtr<IScan> scan;
        ASSERT_EQ(S_OK, Root(m_model)->get_AddFamily(CComBSTR(u"F1"), &family));
        ASSERT_EQ(S_OK, family->get_AddScan(CComBSTR(u"S1"), &scan));
        ASSERT_EQ(S_OK, PutElementStream(family, u"Data", Pattern(300, 1)));
        ASSERT_EQ(S_OK, PutElementStream(scan, u"Data", Pattern(70000, 2)));
        ASSERT_EQ(S_OK, m_model->Save());
    }

    std::unique_ptr<CScratchRegistry> m_scratch;
    CScratchFolder m_folder;
    CComPtr<IModel> m_model;
};

TEST_F(ModelFileTest, ARoundTripGivesBackEveryElementAndStream)
{
    SaveSmallModel("a.scn");
    const std::string rootGuid = GuidOf(Root(m_model));
    std::string familyGuid, scanGuid;
    {
        CComPtr<IFamily> family;
        CComPtr<IScan> scan;
        ASSERT_EQ(S_OK, Root(m_model)->get_FamilyKey(CComBSTR(u"F1"), &family));
        ASSERT_EQ(S_OK, family->get_ScanKey(CComBSTR(u"S1"), &scan));
        familyGuid = GuidOf(family);
        scanGuid = GuidOf(scan);
    }
    ASSERT_EQ(S_OK, m_model->Close());
    EXPECT_EQ(std::set<std::string>{"a.scn"}, Files());

    CComPtr<IModel> reader = NewModel();
    ASSERT_EQ(S_OK, reader->Open(Name("a.scn"), vxFileRead));
    CComPtr<IFamily> root = Root(reader);
    EXPECT_EQ(rootGuid, GuidOf(root));
    CComPtr<IFamily> family;
    CComPtr<IScan> scan;
    ASSERT_EQ(S_OK, root->get_FamilyKey(CComBSTR(u"F1"), &family));
    ASSERT_EQ(S_OK, family->get_ScanKey(CComBSTR(u"S1"), &scan));
    EXPECT_EQ(familyGuid, GuidOf(family));
    EXPECT_EQ(scanGuid, GuidOf(scan));
    EXPECT_TRUE(GetStream(family, u"Data", 300) == Pattern(300, 1));
    EXPECT_TRUE(GetStream(scan, u"Data", 70000) == Pattern(70000, 2));
    LONG dirty = -1;
    ASSERT_EQ(S_OK, reader->get_Dirty(&dirty));
    EXPECT_EQ(0, dirty);
    ULONG major = 0, minor = 0;
    EXPECT_EQ(S_OK, reader->Version(&major, &minor));
    EXPECT_EQ(2u, major);
    EXPECT_EQ(0u, minor);
    ASSERT_EQ(S_OK, reader->Close());
    EXPECT_EQ(std::set<std::string>{"a.scn"}, Files());
}

TEST_F(ModelFileTest, OpenThenCloseLeavesTheFileByteForByte)
{
    SaveSmallModel("a.scn");
    ASSERT_EQ(S_OK, m_model->Close());
    const std::string before = ReadAll(Path("a.scn"));
    CComPtr<IModel> reader = NewModel();
    ASSERT_EQ(S_OK, reader->Open(Name("a.scn"), vxFileReadWrite));
    EXPECT_EQ(2u, Files().size()); // the model file and its working file
    ASSERT_EQ(S_OK, reader->Close());
    EXPECT_TRUE(ReadAll(Path("a.scn")) == before);
}

TEST_F(ModelFileTest, TheSavedFileOpensInAnIndependentReader)
{
    if (std::system("/usr/bin/python3 -c 'import olefile' >/dev/null 2>&1") != 0)
    {
        GTEST_SKIP() << "python3-olefile is missing (scripts/setup.sh installs it)";
    }
    SaveSmallModel("a.scn");
    const std::string listing = Path("listing.txt");
    ASSERT_EQ(0, std::system(("/usr/bin/python3 " CFB_TEST_SOURCE_DIR "/cfb_olefile.py list '" +
                              Path("a.scn") + "' > '" + listing + "'")
                                 .c_str()));
    std::set<std::string> entries;
    std::istringstream lines(ReadAll(listing));
    for (std::string line; std::getline(lines, line);)
    {
        entries.insert(line.substr(0, line.find('\t', 2)));
    }
    for (const char* expected : {"S\tProperties", "S\tPosition", "D\tF1", "S\tF1/Properties", "S\tF1/Data",
                                 "D\tF1/S1", "S\tF1/S1/Properties", "S\tF1/S1/Data"})
    {
        EXPECT_EQ(1u, entries.count(expected)) << expected << "\n" << ReadAll(listing);
    }
}

TEST_F(ModelFileTest, ANewModelSavedEmptyHoldsOnlyTheRootStreams)
{
    ASSERT_EQ(S_OK, m_model->Create(Name("a.scn"), vxFileReadWrite));
    ASSERT_EQ(S_OK, m_model->Save());
    ASSERT_EQ(S_OK, m_model->Close());
    CComPtr<IModel> reader = NewModel();
    ASSERT_EQ(S_OK, reader->Open(Name("a.scn"), vxFileRead));
    CComPtr<IArchiveStorage> storage;
    CComPtr<IArchiveStreams> streams;
    ASSERT_EQ(S_OK, Root(reader)->get_Element(&storage));
    ASSERT_EQ(S_OK, storage->get_Streams(&streams));
    std::set<std::u16string> names;
    LONG count = 0;
    ASSERT_EQ(S_OK, streams->get_Count(&count));
    for (LONG i = 0; i < count; ++i)
    {
        CComBSTR key;
        ASSERT_EQ(S_OK, streams->get_KeyAt(i, &key));
        names.insert(std::u16string(key.View()));
    }
    EXPECT_EQ((std::set<std::u16string>{u"Properties", u"Position"}), names);
}

TEST_F(ModelFileTest, CreateTouchesNoFileUntilSaveAndCloseLeavesNone)
{
    WriteAll(Path("a.scn"), "the user's file");
    ASSERT_EQ(S_OK, m_model->Create(Name("a.scn"), vxFileReadWrite));
    EXPECT_EQ("the user's file", ReadAll(Path("a.scn")));
    ASSERT_EQ(S_OK, m_model->Close());
    EXPECT_EQ(std::set<std::string>{"a.scn"}, Files());

    ASSERT_EQ(S_OK, m_model->Create(Name("b.scn"), vxFileReadWrite));
    ASSERT_EQ(S_OK, m_model->Close());
    EXPECT_EQ(std::set<std::string>{"a.scn"}, Files());
}

TEST_F(ModelFileTest, CloseMarksTheLoadedTopologyAsNobodys)
{
    CModel* model = ModelObject(m_model);
    EXPECT_EQ(CSharedTopology::kUninitialized, model->Topology().TopologyOwnerGUID(""));
    ASSERT_EQ(S_OK, m_model->Create(Name("a.scn"), vxFileReadWrite));
    model->Topology().TopologyOwnerGUID("a scan");
    ASSERT_EQ(S_OK, m_model->Close());
    EXPECT_EQ(CSharedTopology::kClosed, model->Topology().TopologyOwnerGUID(""));
}

TEST_F(ModelFileTest, TwoModelsOfOneFileWorkOnTwoWorkingFiles)
{
    SaveSmallModel("a.scn");
    CComPtr<IModel> second = NewModel();
    ASSERT_EQ(S_OK, second->Open(Name("a.scn"), vxFileReadWrite));
    EXPECT_EQ(3u, Files().size());
    ASSERT_EQ(S_OK, second->Close());
    ASSERT_EQ(S_OK, m_model->Close());
    EXPECT_EQ(std::set<std::string>{"a.scn"}, Files());
}

TEST_F(ModelFileTest, ModelsCreatedAtOnceInThreadsShareNoWorkingFile)
{
    constexpr int kModels = 8;
    std::vector<CComPtr<IModel>> models;
    for (int i = 0; i < kModels; ++i)
    {
        models.push_back(NewModel());
    }
    std::vector<std::thread> threads;
    std::atomic<int> created{0};
    for (CComPtr<IModel>& model : models)
    {
        threads.emplace_back([&]
                             { created += model->Create(Name("a.scn"), vxFileReadWrite) == S_OK ? 1 : 0; });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(kModels, created.load());
    EXPECT_EQ(static_cast<std::size_t>(kModels), Files().size());
    for (CComPtr<IModel>& model : models)
    {
        EXPECT_EQ(S_OK, model->Close());
    }
    EXPECT_TRUE(Files().empty());
}

// A save that fails part-way (a full disk) leaves the model file as its last save wrote it, and no
// save file behind.
TEST_F(ModelFileTest, AFailedSaveKeepsTheLastGoodFile)
{
    SaveSmallModel("a.scn");
    const std::string good = ReadAll(Path("a.scn"));
    CComPtr<IFamily> family;
    ASSERT_EQ(S_OK, Root(m_model)->get_FamilyKey(CComBSTR(u"F1"), &family));
    ASSERT_EQ(S_OK, PutElementStream(family, u"Big", Pattern(4 << 20, 3)));
    // The working file is committed first, so that the disk fills while the model file is written.
    ASSERT_EQ(S_OK, m_model->SaveCheckpoint());

    EXPECT_EQ(0, RunWithFileSizeLimit(2 << 20, [&] { return m_model->Save() == STG_E_MEDIUMFULL ? 0 : 1; }))
        << "the save did not fail as a full disk";
    EXPECT_TRUE(ReadAll(Path("a.scn")) == good);
    for (const std::string& name : Files())
    {
        EXPECT_EQ(std::string::npos, name.find("~save")) << name;
    }
    // The model itself is unharmed: a save with room succeeds.
    ASSERT_EQ(S_OK, m_model->Save());
    CComPtr<IModel> reader = NewModel();
    ASSERT_EQ(S_OK, reader->Open(Name("a.scn"), vxFileRead));
    CComPtr<IFamily> reread;
    ASSERT_EQ(S_OK, Root(reader)->get_FamilyKey(CComBSTR(u"F1"), &reread));
    EXPECT_TRUE(GetStream(reread, u"Big", 4 << 20) == Pattern(4 << 20, 3));
}

TEST_F(ModelFileTest, SaveAsLeavesTheOldFileAndTakesTheNewName)
{
    SaveSmallModel("a.scn");
    const std::string first = ReadAll(Path("a.scn"));
    CComPtr<IFamily> family;
    ASSERT_EQ(S_OK, Root(m_model)->get_FamilyKey(CComBSTR(u"F1"), &family));
    ASSERT_EQ(S_OK, PutElementStream(family, u"More", Pattern(100, 4)));
    ASSERT_EQ(S_OK, m_model->SaveAs(Name("b.scn")));
    EXPECT_TRUE(ReadAll(Path("a.scn")) == first);
    CComBSTR name;
    ASSERT_EQ(S_OK, m_model->get_FileName(&name));
    EXPECT_EQ(Path("b.scn"), name.ToUtf8());

    // Onto a link: the file it names is replaced, the link stays.
    std::filesystem::create_directory(Path("real"));
    std::filesystem::create_symlink(Path("real/e.scn"), Path("link.scn"));
    ASSERT_EQ(S_OK, m_model->SaveAs(Name("link.scn")));
    EXPECT_TRUE(std::filesystem::is_symlink(Path("link.scn")));
    EXPECT_TRUE(std::filesystem::is_regular_file(Path("real/e.scn")));
    EXPECT_EQ(std::set<std::string>{"e.scn"},
              [&]
              {
                  std::set<std::string> names;
                  for (const auto& entry : std::filesystem::directory_iterator(Path("real")))
                  {
                      names.insert(entry.path().filename().string());
                  }
                  return names;
              }());

    // Into a folder without write access (for a user whom permissions bind): refused, the name taken
    // all the same.
    const std::string locked = Path("locked");
    ASSERT_EQ(0, ::mkdir(locked.c_str(), 0555));
    const int result = RunInChild(
        [&]
        {
            CComBSTR name;
            const bool refused = m_model->SaveAs(Name("locked/c.scn")) == STG_E_ACCESSDENIED;
            const bool named = m_model->get_FileName(&name) == S_OK && name.ToUtf8() == Path("locked/c.scn");
            return refused && named ? 0 : 1;
        },
        true);
    EXPECT_EQ(0, result);
    EXPECT_TRUE(std::filesystem::is_empty(locked));
    EXPECT_EQ(S_OK, m_model->SaveAs(Name("d.scn")));
}

// The checkpoint model's file is the client's: no way of closing the model deletes it.
TEST_F(ModelFileTest, ACheckpointModelNeverDeletesItsFile)
{
    using FClose = HRESULT (*)(IModel*, const CComBSTR&);
    const std::pair<const char*, FClose> closings[] = {
        {"Close", [](IModel* m, const CComBSTR&) { return m->Close(); }},
        {"CloseCheckpoint", [](IModel* m, const CComBSTR&) { return m->CloseCheckpoint(); }},
        {"Create", [](IModel* m, const CComBSTR& other) { return m->Create(other, vxFileReadWrite); }},
        {"CreateCheckpoint",
         [](IModel* m, const CComBSTR& other) { return m->CreateCheckpoint(other, vxFileReadWrite); }},
        {"release", [](IModel* m, const CComBSTR&) { return m->Release() == 0 ? S_OK : E_FAIL; }},
    };
    for (const auto& [what, close] : closings)
    {
        CComPtr<IModel> checkpoint = NewModel();
        ASSERT_EQ(S_OK, checkpoint->CreateCheckpoint(Name("c.scn"), vxFileReadWrite)) << what;
        ASSERT_EQ(S_OK, checkpoint->SaveCheckpoint()) << what;
        EXPECT_EQ(S_OK, close(checkpoint, Name("other.scn"))) << what;
        if (std::string(what) == "release")
        {
            checkpoint.Detach();
        }
        else
        {
            checkpoint->Close();
        }
        EXPECT_TRUE(std::filesystem::exists(Path("c.scn"))) << what;
        std::filesystem::remove(Path("other.scn"));
        EXPECT_EQ(1u, Files().size()) << what;
    }
    CComPtr<IModel> reader = NewModel();
    EXPECT_EQ(S_OK, reader->Open(Name("c.scn"), vxFileRead));
}

TEST_F(ModelFileTest, CheckpointsAskForTheFullAccessLevel)
{
    CComPtr<IModel> reader = MakeModel();
    EXPECT_EQ(E_NOTIMPL, reader->CreateCheckpoint(Name("c.scn"), vxFileReadWrite));
    EXPECT_EQ(E_NOTIMPL, reader->SaveCheckpoint());
    EXPECT_EQ(E_NOTIMPL, reader->CloseCheckpoint());
    EXPECT_EQ(E_NOTIMPL, reader->Create(Name("c.scn"), vxFileReadWrite));
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(S_OK, m_model->CloseCheckpoint());
}

// Non-model files, damaged models, missing files and folders: the store's codes, nothing lost, no
// working file left behind.
TEST_F(ModelFileTest, BadInputGivesTheStoresCodesAndLosesNothing)
{
    SaveSmallModel("good.scn");
    ASSERT_EQ(S_OK, m_model->Close());
    const std::string good = ReadAll(Path("good.scn"));
    WriteAll(Path("text.scn"), "not a model file at all");
    WriteAll(Path("truncated.scn"), good.substr(0, 1536));
    std::string header = good;
    header[0] = 'X';
    WriteAll(Path("magic.scn"), header);
    WriteAll(Path("empty.scn"), "");
    // A model file changed behind the store's back: a root signature that is not the root GUID's, a
    // child storage of no element kind.
    std::filesystem::copy_file(Path("good.scn"), Path("signature.scn"));
    std::filesystem::copy_file(Path("good.scn"), Path("kind.scn"));
    {
        constexpr std::uint32_t kWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
        std::unique_ptr<CCfbStorage> root, child;
        std::unique_ptr<CCfbStream> stream;
        ASSERT_EQ(S_OK, CCfbStorage::Open(Path("signature.scn"), kWrite, root));
        ASSERT_EQ(S_OK, root->OpenStream(u"Properties", kWrite, stream));
        std::uint8_t byte = 0;
        std::uint32_t done = 0;
        ASSERT_EQ(S_OK, stream->Seek(CElementProperties::kSignatureOffset + 5, STREAM_SEEK_SET, nullptr));
        ASSERT_EQ(S_OK, stream->Read(&byte, 1, &done));
        byte ^= 0x40;
        ASSERT_EQ(S_OK, stream->Seek(CElementProperties::kSignatureOffset + 5, STREAM_SEEK_SET, nullptr));
        ASSERT_EQ(S_OK, stream->Write(&byte, 1, &done));
        stream.reset();
        ASSERT_EQ(S_OK, root->Commit(0));
        root.reset();
        ASSERT_EQ(S_OK, CCfbStorage::Open(Path("kind.scn"), kWrite, root));
        ASSERT_EQ(S_OK, root->CreateStorage(u"Q1", kWrite | STGM_CREATE, child));
        child.reset();
        ASSERT_EQ(S_OK, root->Commit(0));
    }

    struct SCase
    {
        const char* leaf;
        HRESULT open;
    };
    const SCase cases[] = {
        {"missing.scn", STG_E_FILENOTFOUND},       {"no/folder.scn", STG_E_PATHNOTFOUND},
        {"text.scn", STG_E_FILEALREADYEXISTS},     {"empty.scn", STG_E_FILEALREADYEXISTS},
        {"magic.scn", STG_E_FILEALREADYEXISTS},    {"truncated.scn", STG_E_DOCFILECORRUPT},
        {"signature.scn", vxErrorUnsupportedFile}, {"kind.scn", E_FAIL},
    };
    const std::set<std::string> before = Files();
    for (const SCase& c : cases)
    {
        CComPtr<IModel> model = NewModel();
        const std::string bytes = ReadAll(Path(c.leaf));
        EXPECT_EQ(c.open, model->Open(Name(c.leaf), vxFileRead)) << c.leaf;
        EXPECT_EQ(S_OK, model->Close()) << c.leaf;
        EXPECT_EQ(before, Files()) << c.leaf;
        EXPECT_TRUE(ReadAll(Path(c.leaf)) == bytes) << c.leaf;
    }
    EXPECT_EQ(STG_E_PATHNOTFOUND, m_model->Create(Name("no/folder.scn"), vxFileReadWrite));
    EXPECT_EQ(STG_E_INVALIDNAME,
              m_model->Create(Name(std::string(CWorkingFiles::kMaxName - m_folder.Path().size(), 'n')),
                              vxFileReadWrite));
    EXPECT_EQ(before, Files());
}

TEST_F(ModelFileTest, SaveLeavesTheClientsModelTheTraceSink)
{
    ASSERT_EQ(S_OK, m_model->Create(Name("a.scn"), vxFileReadWrite));
    ASSERT_EQ(S_OK, m_model->Save());
    EXPECT_EQ(static_cast<IModel*>(m_model), CMethodTrace::Sink());
    EXPECT_TRUE(CMethodTrace::IsEnabled());
}

// A leftover older than its model file goes at the next Create or Open; a newer one, which may hold
// work that was never saved, is kept for recovery and opens as a model of its own.
TEST_F(ModelFileTest, LeftoverWorkingFilesAreCleanedOrKeptForRecovery)
{
    SaveSmallModel("a.scn");
    ASSERT_EQ(S_OK, m_model->Close());
    std::filesystem::copy_file(Path("a.scn"), Path("a.scn~900"));
    std::filesystem::copy_file(Path("a.scn"), Path("a.scn~901"));
    const auto now = std::filesystem::file_time_type::clock::now();
    std::filesystem::last_write_time(Path("a.scn~900"), now - std::chrono::hours(1));
    std::filesystem::last_write_time(Path("a.scn~901"), now + std::chrono::hours(1));

    const std::vector<std::u16string> leftovers = CModel::LeftoverWorkingFiles(Name("a.scn"));
    EXPECT_EQ(
        (std::vector<std::u16string>{CUtf::ToUtf16(Path("a.scn~900")), CUtf::ToUtf16(Path("a.scn~901"))}),
        leftovers);

    ASSERT_EQ(S_OK, m_model->Open(Name("a.scn"), vxFileRead));
    ASSERT_EQ(S_OK, m_model->Close());
    EXPECT_EQ((std::set<std::string>{"a.scn", "a.scn~901"}), Files());

    CComPtr<IModel> recovery = NewModel();
    ASSERT_EQ(S_OK, recovery->Open(Name("a.scn~901"), vxFileRead));
    ASSERT_EQ(S_OK, recovery->SaveAs(Name("a.scn")));
    ASSERT_EQ(S_OK, recovery->Close());
    EXPECT_EQ(1, CModel::RemoveLeftoverWorkingFiles(Name("a.scn"), 1));
    EXPECT_EQ(std::set<std::string>{"a.scn"}, Files());
}

TEST_F(ModelFileTest, VersionChecksTheTotalsOfTheFile)
{
    SaveSmallModel("a.scn");
    ULONG major = 0, minor = 0;
    EXPECT_EQ(S_OK, m_model->Version(&major, &minor));
    // Encryption values that are not the file's totals: not the store's file.
    ASSERT_EQ(S_OK, Root(m_model)->SetEncryptionValues(1, 2));
    EXPECT_EQ(vxErrorUnsupportedFile, m_model->Version(&major, &minor));
    EXPECT_EQ(vxErrorInvalidPointer, m_model->Version(nullptr, &minor));
}

TEST_F(ModelFileTest, TheFileNameKeepsItsFirst255Characters)
{
    const std::u16string longName(300, u'n');
    ASSERT_EQ(S_OK, m_model->put_FileName(CComBSTR(longName.c_str())));
    CComBSTR name;
    ASSERT_EQ(S_OK, m_model->get_FileName(&name));
    EXPECT_EQ(longName.substr(0, 255), name.View());
    ASSERT_EQ(S_OK, m_model->put_FileName(nullptr));
    ASSERT_EQ(S_OK, m_model->get_FileName(&name));
    EXPECT_EQ(0u, name.Length());
}

// What the client's sink reads of a life cycle, in order, among the other lines.
TEST_F(ModelFileTest, TheLifeCycleIsTracedToTheClient)
{
    CRecordingSink* sink = nullptr;
    CComPtr<IDispatch> unknown = MakeSink(&sink);
    CComPtr<IConnectionPoint> point = EventPoint(m_model);
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, point->Advise(unknown, &cookie));
    ASSERT_EQ(S_OK, m_model->Create(Name("a.scn"), vxFileReadWrite));
    ASSERT_EQ(S_OK, m_model->Save());
    ASSERT_EQ(S_OK, m_model->Close());
    ASSERT_EQ(S_OK, m_model->Close());
    ASSERT_EQ(S_OK, point->Unadvise(cookie));

    const std::string file = Path("a.scn");
    const std::vector<std::string> expected = {"Creating \"" + file + "\"...",
                                               "Created file \"" + file + "~",
                                               "New model ok.",
                                               "Saving...",
                                               "Saved file \"" + file + "\".",
                                               "Closed model ok.",
                                               "Closing...",
                                               "Closed temp file \"" + file + "~",
                                               "Closed model ok."};
    std::size_t next = 0;
    for (const std::string& line : sink->Lines())
    {
        if (next < expected.size() && line.starts_with(expected[next]))
        {
            ++next;
        }
    }
    EXPECT_EQ(expected.size(), next) << "missing: " << (next < expected.size() ? expected[next] : "");
}

TEST_F(ModelFileTest, EveryLifeCycleStepLeavesTheModelClean)
{
    auto dirty = [&]
    {
        LONG flag = -1;
        EXPECT_EQ(S_OK, m_model->get_Dirty(&flag));
        return flag;
    };
    auto write = [&]
    {
        ASSERT_EQ(S_OK, PutElementStream(Root(m_model), u"Data", "x"));
        ASSERT_EQ(S_OK, m_model->SetDirty());
        ASSERT_EQ(1, dirty());
    };
    const std::pair<const char*, std::function<HRESULT()>> steps[] = {
        {"Create", [&] { return m_model->Create(Name("a.scn"), vxFileReadWrite); }},
        {"Save", [&] { return m_model->Save(); }},
        {"SaveAs", [&] { return m_model->SaveAs(Name("b.scn")); }},
        {"Open", [&] { return m_model->Open(Name("a.scn"), vxFileReadWrite); }},
        {"Close", [&] { return m_model->Close(); }},
    };
    for (const auto& [what, step] : steps)
    {
        if (std::string(what) != "Create")
        {
            write();
        }
        EXPECT_EQ(S_OK, step()) << what;
        EXPECT_EQ(0, dirty()) << what;
    }
}

// Without an open model there is nothing to save, count or check.
TEST_F(ModelFileTest, WithoutAModelTheFileMethodsRefuse)
{
    CComPtr<IFamily> root;
    LONG count = 0;
    ULONG major = 0, minor = 0;
    const std::pair<const char*, std::function<HRESULT()>> calls[] = {
        {"Save", [&] { return m_model->Save(); }},
        {"SaveAs", [&] { return m_model->SaveAs(Name("a.scn")); }},
        {"SaveCheckpoint", [&] { return m_model->SaveCheckpoint(); }},
        {"Root", [&] { return m_model->get_Root(&root); }},
        {"VertexCount", [&] { return m_model->get_VertexCount(0, &count); }},
        {"TriangleCount", [&] { return m_model->get_TriangleCount(1, &count); }},
        {"Version", [&] { return m_model->Version(&major, &minor); }},
    };
    for (const auto& [what, call] : calls)
    {
        EXPECT_EQ(vxErrorUnexpected, call()) << what;
    }
    EXPECT_EQ(S_OK, m_model->Close());
    EXPECT_EQ(S_OK, m_model->CloseCheckpoint());
    EXPECT_TRUE(Files().empty());
}

// A working file that a model of another process holds is never taken for a leftover, however old.
TEST_F(ModelFileTest, AnotherProcesssWorkingFileIsNeverRemoved)
{
    SaveSmallModel("a.scn");
    ASSERT_EQ(S_OK, m_model->Close());
    int opened[2], done[2];
    ASSERT_EQ(0, ::pipe(opened));
    ASSERT_EQ(0, ::pipe(done));
    const pid_t child = ::fork();
    if (child == 0)
    {
        CComPtr<IModel> model = NewModel();
        const char ok = model->Open(Name("a.scn"), vxFileReadWrite) == S_OK ? 'y' : 'n';
        char go = 0;
        const bool talked = ::write(opened[1], &ok, 1) == 1 && ::read(done[0], &go, 1) == 1;
        ::_exit(talked && model->Close() == S_OK ? 0 : 1);
    }
    char ok = 0;
    ASSERT_EQ(1, ::read(opened[0], &ok, 1));
    EXPECT_EQ('y', ok);
    std::string working;
    for (const std::string& name : Files())
    {
        if (name != "a.scn")
        {
            working = name;
        }
    }
    ASSERT_FALSE(working.empty());
    std::filesystem::last_write_time(Path(working),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
    EXPECT_TRUE(CModel::LeftoverWorkingFiles(Name("a.scn")).empty());
    EXPECT_EQ(0, CModel::RemoveLeftoverWorkingFiles(Name("a.scn"), 1));
    ASSERT_EQ(S_OK, m_model->Open(Name("a.scn"), vxFileRead));
    EXPECT_TRUE(std::filesystem::exists(Path(working)));

    const char go = 'g';
    ASSERT_EQ(1, ::write(done[1], &go, 1));
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {opened[0], opened[1], done[0], done[1]})
    {
        ::close(fd);
    }
    EXPECT_FALSE(std::filesystem::exists(Path(working)));
}

// An Open whose working copy cannot be written whole fails with the full disk and leaves no copy.
TEST_F(ModelFileTest, AnOpenOnAFullDiskLeavesNoWorkingCopy)
{
    SaveSmallModel("a.scn");
    ASSERT_EQ(S_OK, m_model->Close());
    const std::set<std::string> before = Files();
    const rlim_t limit = std::filesystem::file_size(Path("a.scn")) / 2;
    EXPECT_EQ(0, RunWithFileSizeLimit(limit,
                                      [&]
                                      {
                                          CComPtr<IModel> model = NewModel();
                                          return model->Open(Name("a.scn"), vxFileRead) == STG_E_MEDIUMFULL
                                                     ? 0
                                                     : 1;
                                      }));
    EXPECT_EQ(before, Files());
}
} // namespace
