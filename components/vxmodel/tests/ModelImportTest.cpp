#include "components/vxmodel/CMarkerList.h"
#include "components/vxmodel/MethodTrace.h"
#include "components/vxmodel/Model.h"
#include "components/vxmodel/tests/ImportExportTestSupport.h"
#include "shared/platform/tests/FileTestSupport.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>

namespace
{
namespace fs = std::filesystem;

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file other.scn: families F1 { F3 { S1 }, S1, with a reference marker to its scan's marker } and
// F2 { curve C1 }. F1 is attached and carries three of the flags an import takes over.
class ModelImportTest : public CModelFolderTest
{
protected:
    void SetUp() override
    {
        CModelFolderTest::SetUp();
        fs::create_directories(m_folder / "src");
        fs::create_directories(m_folder / "dst");
        CComPtr<IModel> source = NewModel("src/other.scn");
        CComPtr<IFamily> root = Root(source);
        CComPtr<IFamily> f1 = AddFamily(root, u"F1");
        CComPtr<IFamily> f2 = AddFamily(root, u"F2");
        CComPtr<IFamily> f3 = AddFamily(f1, u"F3");
        CComPtr<IScan> scan = AddScan(f1, u"S1");
        CComPtr<IScan> deepScan = AddScan(f3, u"S1");
        CComPtr<ICurve> curve;
        ASSERT_EQ(S_OK, Geometry(f2)->get_AddCurve(CComBSTR(u"C1"), &curve));
        for (HRESULT hr : {f1->put_Aligned(1), f1->put_HDScan(1), f1->put_Flag16(1), f1->put_Attached(1)})
        {
            ASSERT_EQ(S_OK, hr);
        }
        VXPoint point{1.0f, 2.0f, 3.0f};
        LONG markerId = 0;
        ASSERT_EQ(S_OK, scan->get_AddMarker(&point, &markerId));
        VXLink link;
        ASSERT_EQ(S_OK, f1->get_ChildID(CComBSTR(Guid(scan.Get()).c_str()), &link.child_id));
        link.item = markerId;
        ASSERT_EQ(S_OK, f1->get_AddMarkerRef(&link, &m_referenceId));
        for (IModelElement* element :
             std::initializer_list<IModelElement*>{root, f1, f2, f3, scan, deepScan, curve})
        {
            m_sourceGuids.insert(Guid(element));
        }
        ASSERT_EQ(S_OK, source->Save());
        ASSERT_EQ(S_OK, source->Close());
        m_model = NewModel("dst/m.scn");
    }

    CComBSTR SourcePath() const { return CComBSTR::FromUtf8(Path("src/other.scn")); }

    // Every GUID of the tree below (and with) the family.
    static void CollectGuids(IFamily* family, std::set<std::u16string>& guids)
    {
        guids.insert(Guid(family));
        LONG families = 0, scans = 0, curves = 0;
        ASSERT_EQ(S_OK, family->get_FamilyCount(&families));
        ASSERT_EQ(S_OK, family->get_ScanCount(&scans));
        ASSERT_EQ(S_OK, Geometry(family)->get_CurveCount(&curves));
        for (LONG i = 0; i < families; ++i)
        {
            CComPtr<IFamily> child;
            ASSERT_EQ(S_OK, family->get_Family(i, &child));
            CollectGuids(child, guids);
        }
        for (LONG i = 0; i < scans; ++i)
        {
            CComPtr<IScan> scan;
            ASSERT_EQ(S_OK, family->get_Scan(i, &scan));
            guids.insert(Guid(scan.Get()));
        }
        for (LONG i = 0; i < curves; ++i)
        {
            CComPtr<ICurve> curve;
            ASSERT_EQ(S_OK, Geometry(family)->get_Curve(i, &curve));
            guids.insert(Guid(curve.Get()));
        }
    }

    // The child GUID that the family's reference marker names, and the GUID of the scan S1 below it.
    static void ReferenceAndScan(IFamily* family, LONG referenceId, std::u16string& named,
                                 std::u16string& scanGuid)
    {
        VXLink link;
        ASSERT_EQ(S_OK, family->get_MarkerRefID(referenceId, &link));
        CComBSTR guid;
        ASSERT_EQ(S_OK, family->get_ChildGUID(link.child_id, &guid));
        named = std::u16string(guid, guid.Length());
        CComPtr<IScan> scan;
        ASSERT_EQ(S_OK, family->get_ScanKey(CComBSTR(u"S1"), &scan));
        scanGuid = Guid(scan.Get());
    }

    CComPtr<IModel> m_model;
    std::set<std::u16string> m_sourceGuids;
    LONG m_referenceId = 0;
};

TEST_F(ModelImportTest, EachImportAddsFreshlyNamedFamiliesWithNewGuids)
{
    CComBSTR first, second;
    ASSERT_EQ(S_OK, m_model->Import(SourcePath(), &first));
    ASSERT_EQ(S_OK, m_model->Import(SourcePath(), &second));
    // The import's private model handed the trace back to the client's model.
    EXPECT_EQ(m_model.Get(), CMethodTrace::Sink());
    EXPECT_TRUE(CMethodTrace::IsEnabled());

    CComPtr<IFamily> root = Root(m_model);
    std::vector<std::u16string> keys;
    LONG count = 0;
    ASSERT_EQ(S_OK, root->get_FamilyCount(&count));
    for (LONG i = 0; i < count; ++i)
    {
        CComPtr<IFamily> family;
        ASSERT_EQ(S_OK, root->get_Family(i, &family));
        keys.push_back(Name(family.Get()));
    }
    EXPECT_EQ((std::vector<std::u16string>{u"F1_I001", u"F2_I001", u"F1_I002", u"F2_I002"}), keys);

    CComPtr<IFamily> atBase;
    ASSERT_EQ(S_OK, root->get_Family(2, &atBase));
    EXPECT_EQ(Guid(atBase.Get()), std::u16string(second, second.Length()));

    std::set<std::u16string> guids;
    CollectGuids(root, guids);
    EXPECT_EQ(1u + 2 * 6, guids.size());
    for (const std::u16string& guid : m_sourceGuids)
    {
        EXPECT_EQ(0u, guids.count(guid)) << Utf16ToUtf8(guid);
    }

    struct SFlags
    {
        LONG position, attached, aligned, hd, flag16, merged;
    };
    const SFlags expected[] = {{0, 0, 1, 1, 1, 0}, {1, 0, 0, 0, 0, 0}, {2, 0, 1, 1, 1, 0}};
    for (const SFlags& e : expected)
    {
        CComPtr<IFamily> family;
        ASSERT_EQ(S_OK, root->get_Family(e.position, &family));
        SFlags got{e.position, -1, -1, -1, -1, -1};
        family->get_Attached(&got.attached);
        family->get_Aligned(&got.aligned);
        family->get_HDScan(&got.hd);
        family->get_Flag16(&got.flag16);
        family->get_Merged(&got.merged);
        EXPECT_EQ(std::vector<LONG>({e.attached, e.aligned, e.hd, e.flag16, e.merged}),
                  std::vector<LONG>({got.attached, got.aligned, got.hd, got.flag16, got.merged}))
            << e.position;
    }
}

TEST_F(ModelImportTest, AFileWithoutFamiliesImportsNothing)
{
    {
        CComPtr<IModel> empty = NewModel("src/empty.scn");
        ASSERT_EQ(S_OK, empty->Save());
    }
    CComBSTR guid;
    EXPECT_EQ(S_OK, m_model->Import(CComBSTR::FromUtf8(Path("src/empty.scn")), &guid));
    EXPECT_EQ(nullptr, static_cast<BSTR>(guid));
    LONG count = -1;
    ASSERT_EQ(S_OK, Root(m_model)->get_FamilyCount(&count));
    EXPECT_EQ(0, count);
}

TEST_F(ModelImportTest, AnImportedScansTextureIsCopiedBesideTheModel)
{
    {
        CComPtr<IModel> source = OpenModel("src/other.scn");
        CComPtr<IFamily> f1;
        ASSERT_EQ(S_OK, Root(source)->get_Family(0, &f1));
        CComPtr<IScan> scan;
        ASSERT_EQ(S_OK, f1->get_ScanKey(CComBSTR(u"S1"), &scan));
        ASSERT_EQ(S_OK, scan->put_TextureName(CComBSTR(u"C:\\scans\\Scan001.jpg")));
        ASSERT_EQ(S_OK, source->Save());
        std::ofstream(Path("src/Scan001.jpg")) << "jpeg";
    }
    for (int round = 1; round <= 2; ++round)
    {
        CComBSTR guid;
        ASSERT_EQ(S_OK, m_model->Import(SourcePath(), &guid));
        CComPtr<IFamily> family;
        ASSERT_EQ(S_OK, m_model->get_Family(guid, &family));
        CComPtr<IScan> scan;
        ASSERT_EQ(S_OK, family->get_ScanKey(CComBSTR(u"S1"), &scan));
        CComBSTR name;
        ASSERT_EQ(S_OK, scan->get_TextureName(&name));
        // Stored texture names may be kept in lower case; the copy carries the stored title.
        const std::string stored = Utf16ToUtf8(std::u16string(name, name.Length()));
        std::string lower = stored;
        for (char& c : lower)
        {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        EXPECT_EQ("scan001_i" + std::to_string(round) + ".jpg", lower);
        std::ifstream copy(Path("dst/" + stored));
        EXPECT_EQ("jpeg", std::string(std::istreambuf_iterator<char>(copy), {}));
    }
    EXPECT_EQ("jpeg", Bytes(Path("src/Scan001.jpg")));
}

TEST_F(ModelImportTest, EveryArrivingElementIsAnnounced)
{
    CRecordingSink* sink = nullptr;
    CComPtr<IDispatch> events = MakeSink(&sink);
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, EventPoint(m_model)->Advise(events, &cookie));
    CComBSTR guid;
    ASSERT_EQ(S_OK, m_model->Import(SourcePath(), &guid));
    EventPoint(m_model)->Unadvise(cookie);

    // Per element: its (before, event) pairs in the order they came.
    std::map<std::string, std::vector<std::string>> byElement;
    std::map<std::string, std::string> typeOf;
    for (const SReceivedEvent& event : sink->events)
    {
        if (event.dispid == 1)
        {
            byElement[event.arguments[0]].push_back(event.arguments[2] + "/" + event.arguments[3]);
            typeOf[event.arguments[0]] = event.arguments[1];
        }
    }
    const std::vector<std::string> scan = {"1/0", "0/0", "1/6", "0/6", "1/5",
                                           "0/5", "1/4", "0/4", "1/3", "0/3"};
    const std::vector<std::string> curve = {"1/0", "0/0", "1/5", "0/5", "1/4", "0/4", "1/3", "0/3"};
    std::map<std::string, int> kinds;
    for (const auto& [element, pairs] : byElement)
    {
        ++kinds[typeOf[element]];
        if (typeOf[element] == "2")
        {
            EXPECT_EQ(scan, pairs);
        }
        else if (typeOf[element] == "3")
        {
            EXPECT_EQ(curve, pairs);
        }
        else
        {
            // Each family is announced by an add before and after, and by setting its attachment.
            ASSERT_EQ("1", typeOf[element]);
            const std::vector<std::string> add = {"1/0", "0/0"};
            EXPECT_NE(pairs.end(), std::search(pairs.begin(), pairs.end(), add.begin(), add.end()));
            const std::vector<std::string> detach = {"1/3", "0/3"};
            EXPECT_NE(pairs.end(), std::search(pairs.begin(), pairs.end(), detach.begin(), detach.end()));
        }
    }
    EXPECT_EQ((std::map<std::string, int>{{"1", 3}, {"2", 2}, {"3", 1}}), kinds);
}

TEST_F(ModelImportTest, AReferenceToAnImportedChildSurvivesSaveAndReopen)
{
    CComBSTR guid;
    ASSERT_EQ(S_OK, m_model->Import(SourcePath(), &guid));
    std::u16string named, scanGuid;
    CComPtr<IFamily> family;
    ASSERT_EQ(S_OK, m_model->get_Family(guid, &family));
    ReferenceAndScan(family, m_referenceId, named, scanGuid);
    EXPECT_EQ(scanGuid, named);
    EXPECT_EQ(0u, m_sourceGuids.count(scanGuid));
    family = nullptr;

    ASSERT_EQ(S_OK, m_model->Save());
    ASSERT_EQ(S_OK, m_model->Close());
    CComPtr<IModel> reopened = OpenModel("dst/m.scn");
    ASSERT_EQ(S_OK, reopened->get_Family(guid, &family));
    std::u16string namedAfter, scanAfter;
    ReferenceAndScan(family, m_referenceId, namedAfter, scanAfter);
    EXPECT_EQ(scanGuid, scanAfter);
    EXPECT_EQ(scanAfter, namedAfter);
    VXPoint point;
    EXPECT_EQ(S_OK, family->get_MarkerID(m_referenceId, &point));
}

TEST_F(ModelImportTest, BadInputLeavesTheModelAsItWas)
{
    {
        std::ofstream(Path("src/text.scn")) << "not a model file";
        const std::string model = Bytes(Path("src/other.scn"));
        std::ofstream(Path("src/cut.scn"), std::ios::binary) << model.substr(0, model.size() / 2);
        std::string magic = model;
        magic[0] = 'X';
        std::ofstream(Path("src/magic.scn"), std::ios::binary) << magic;
    }
    CComPtr<IModel> unkeyed = MakeModel();
    struct SCase
    {
        IModel* model;
        std::string file;
        bool outGuid;
        HRESULT expected;
    };
    const SCase cases[] = {
        {m_model, "src/missing.scn", true, STG_E_FILENOTFOUND},
        {m_model, "src/text.scn", true, STG_E_FILEALREADYEXISTS},
        {m_model, "src/cut.scn", true, STG_E_DOCFILECORRUPT},
        {m_model, "src/magic.scn", true, STG_E_FILEALREADYEXISTS},
        {m_model, "src/other.scn", false, vxErrorInvalidPointer},
        {unkeyed, "src/other.scn", true, E_NOTIMPL},
    };
    for (const SCase& c : cases)
    {
        CComBSTR guid;
        EXPECT_EQ(c.expected, c.model->Import(CComBSTR::FromUtf8(Path(c.file)), c.outGuid ? &guid : nullptr))
            << c.file;
        LONG count = -1;
        ASSERT_EQ(S_OK, Root(m_model)->get_FamilyCount(&count));
        EXPECT_EQ(0, count);
    }
    // Nothing of a failed import stays beside the files.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_folder / "src"))
    {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ((std::set<std::string>{"cut.scn", "magic.scn", "other.scn", "text.scn"}), names);
}

TEST_F(ModelImportTest, AFullDiskDuringTheCopyLeavesTheRootsEventsOn)
{
    // The model holds more than the imported file, so that the file's working copy fits under the
    // limit while the copy into the model's working file does not.
    {
        CComPtr<IModel> source = OpenModel("src/other.scn");
        CComPtr<IFamily> f1;
        ASSERT_EQ(S_OK, Root(source)->get_Family(0, &f1));
        AddBlob(f1.Get(), 2 << 20);
        ASSERT_EQ(S_OK, source->Save());
    }
    AddBlob(Root(m_model).Get(), 4 << 20);
    ASSERT_EQ(S_OK, m_model->Save());
    std::uintmax_t working = 0;
    for (const auto& entry : fs::directory_iterator(m_folder / "dst"))
    {
        if (entry.path().filename().string().rfind("m.scn~", 0) == 0)
        {
            working = std::max(working, entry.file_size());
        }
    }
    ASSERT_GT(working, 4u << 20);

    const int result = RunWithFileSizeLimit(working + (64 << 10),
                                            [&]
                                            {
                                                CComBSTR guid;
                                                const HRESULT hr = m_model->Import(SourcePath(), &guid);
                                                LONG enabled = 0;
                                                Root(m_model)->get_EventsEnabled(&enabled);
                                                return FAILED(hr) ? (enabled == 1 ? 0 : 2) : 1;
                                            });
    EXPECT_EQ(0, result) << "1: the import did not fail, 2: the root's events stayed off";
}

TEST_F(ModelImportTest, TexturesAreCopiedBesideTheModelUnderFreeNames)
{
    {
        std::ofstream(Path("src/Scan001.jpg")) << "jpeg";
        std::ofstream(Path("src/Scan002.raw")) << "raw";
        std::ofstream(Path("dst/Scan002_i1.raw")) << "taken";
    }
    CComPtr<IFamily> family = AddFamily(Root(m_model), u"F1");
    CComPtr<IScan> first = AddScan(family, u"S1");
    CComPtr<IScan> second = AddScan(family, u"S2");
    CComPtr<IScan> third = AddScan(family, u"S3");
    ASSERT_EQ(S_OK, first->put_TextureName(CComBSTR(u"C:\\old\\scan001.jpg")));
    ASSERT_EQ(S_OK, first->put_RawTextureName(CComBSTR(u"Scan002.raw")));
    ASSERT_EQ(S_OK, second->put_TextureName(CComBSTR(u"scan001.jpg")));
    ASSERT_EQ(S_OK, third->put_TextureName(CComBSTR(u"missing.jpg")));
    ASSERT_EQ(S_OK, ModelObject(m_model)->_UpdateImportedTextures(family, SourcePath()));

    struct SCase
    {
        IScan* scan;
        HRESULT (IScan::*get)(BSTR*);
        std::u16string name;
    };
    const SCase cases[] = {
        {first, &IScan::get_TextureName, u"scan001_i1.jpg"},
        {first, &IScan::get_RawTextureName, u"Scan002_i2.raw"},
        {second, &IScan::get_TextureName, u"scan001_i2.jpg"},
        {second, &IScan::get_RawTextureName, u""},
        {third, &IScan::get_TextureName, u"missing.jpg"},
    };
    for (const SCase& c : cases)
    {
        CComBSTR name;
        ASSERT_EQ(S_OK, (c.scan->*c.get)(&name));
        EXPECT_EQ(c.name, std::u16string(name != nullptr ? name : u"", name.Length()));
    }
    for (const char* copy : {"dst/scan001_i1.jpg", "dst/scan001_i2.jpg", "dst/Scan002_i2.raw"})
    {
        EXPECT_TRUE(fs::exists(Path(copy))) << copy;
    }
    std::ifstream taken(Path("dst/Scan002_i1.raw"));
    EXPECT_EQ("taken", std::string(std::istreambuf_iterator<char>(taken), {}));
}
} // namespace
