#include "compat/com/ComBstr.h"
#include "compat/com/ComObject.h"
#include "compat/com/IConnectionPoint.h"
#include "components/vxmodel/CArchiveModel.h"
#include "components/vxmodel/CCorrespondenceList.h"
#include "components/vxmodel/CCurve.h"
#include "components/vxmodel/CCurves.h"
#include "components/vxmodel/CFamilies.h"
#include "components/vxmodel/CFamily.h"
#include "components/vxmodel/CScan.h"
#include "components/vxmodel/CScans.h"
#include "components/vxmodel/CSurface.h"
#include "components/vxmodel/CSurfaces.h"
#include "components/vxmodel/IArchiveStorages.h"
#include "components/vxmodel/IArchiveStreams.h"
#include "components/vxmodel/VXModelAccess.h"
#include "components/vxmodel/fuzz/ElementTreeWalk.h"
#include "components/vxmodel/tests/ArchiveTestSupport.h"
#include "components/vxmodel/tests/ModelTestSupport.h"
#include "shared/platform/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using archivetest::Bytes;
using archivetest::StreamBytes;

// Records compare byte for byte (found by the standard algorithms through the record's namespace).
bool operator==(const VXCorrespondence& a, const VXCorrespondence& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

namespace
{
// The names of a storage's sub-storages, in the collection's order.
std::vector<std::u16string> StorageNames(IArchiveStorage& storage)
{
    CComPtr<IArchiveStorages> storages;
    EXPECT_EQ(S_OK, storage.get_Storages(&storages));
    LONG count = 0;
    EXPECT_EQ(S_OK, storages->get_Count(&count));
    std::vector<std::u16string> names;
    for (LONG position = 0; position < count; ++position)
    {
        CComBSTR key;
        EXPECT_EQ(S_OK, storages->get_KeyAt(position, &key));
        names.emplace_back(key.View());
    }
    return names;
}

// The stream `name` of the storage; null when it has none.
CComPtr<IArchiveStream> StreamOf(IArchiveStorage& storage, const char16_t* name)
{
    CComPtr<IArchiveStreams> streams;
    EXPECT_EQ(S_OK, storage.get_Streams(&streams));
    CComPtr<IArchiveStream> stream;
    streams->get_ItemKey(CComBSTR(name), &stream);
    return stream;
}

std::u16string GuidOf(IModelElement& element)
{
    CComBSTR guid;
    EXPECT_EQ(S_OK, element.get_GUID(&guid));
    return std::u16string(guid.View());
}

// The stream bytes of a list of correspondences.
Bytes ListBytes(const std::vector<VXCorrespondence>& records)
{
    Bytes bytes(4 + 24 * records.size());
    const LONG count = static_cast<LONG>(records.size());
    std::memcpy(bytes.data(), &count, 4);
    std::memcpy(bytes.data() + 4, records.data(), 24 * records.size());
    return bytes;
}

std::vector<VXCorrespondence> Records(IFamily& family, bool duplicates)
{
    LONG count = 0;
    EXPECT_EQ(S_OK, duplicates ? family.get_DuplicateCount(&count) : family.get_CorrespondenceCount(&count));
    std::vector<VXCorrespondence> records(static_cast<std::size_t>(count));
    for (LONG pos = 0; pos < count; ++pos)
    {
        EXPECT_EQ(S_OK, duplicates ? family.get_Duplicate(pos, &records[pos])
                                   : family.get_Correspondence(pos, &records[pos]));
    }
    return records;
}

LONG LittleEndianLong(const Bytes& bytes, std::size_t offset)
{
    LONG value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

// A model file in a scratch folder whose root storage is the storage of a root family in a model
// that holds the access key; the model's update events are recorded.
class ElementCollectionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OpenFile(true);
        m_model = MakeModel();
        ASSERT_EQ(S_OK, m_model->AccessKey(VXAccessConstant()));
        m_sinkHold = MakeSink(&m_sink);
        ASSERT_EQ(S_OK, EventPoint(m_model)->Advise(m_sinkHold, &m_cookie));
        m_family = NewRoot();
    }

    void TearDown() override
    {
        m_family.Release();
        m_root.Release();
        m_archive->Close();
        EventPoint(m_model)->Unadvise(m_cookie);
    }

    void OpenFile(bool create)
    {
        m_archive.Release();
        ASSERT_EQ(S_OK, CArchiveModel::CreateInstance(&m_archive));
        ASSERT_EQ(S_OK, m_archive->put_FileName(CComBSTR(Utf8ToUtf16(m_folder / "tree.scn").c_str())));
        ASSERT_EQ(S_OK, create ? m_archive->Create(vxFileReadWrite) : m_archive->Open(vxFileReadWrite));
        m_root.Release();
        ASSERT_EQ(S_OK, m_archive->get_Root(&m_root));
    }

    // What the family holds: its collections and geometry.
    struct SHeld
    {
        CComPtr<IFamilies> families;
        CComPtr<IScans> scans;
        CComPtr<IGeometry> geometry;
        CComPtr<ICurves> curves;
        CComPtr<ISurfaces> surfaces;
    };
    SHeld Held()
    {
        SHeld held;
        EXPECT_EQ(S_OK, m_family->get_Families(&held.families));
        EXPECT_EQ(S_OK, m_family->get_Scans(&held.scans));
        EXPECT_EQ(S_OK, m_family->get_Geometry(&held.geometry));
        EXPECT_EQ(S_OK, held.geometry->get_Curves(&held.curves));
        EXPECT_EQ(S_OK, held.geometry->get_Surfaces(&held.surfaces));
        return held;
    }

    // Saves and closes the file and opens it again under a new root family that has read nothing.
    void SaveAndReopen()
    {
        m_family.Release();
        m_root.Release();
        ASSERT_EQ(S_OK, m_archive->Save());
        ASSERT_EQ(S_OK, m_archive->Close());
        OpenFile(false);
        m_family = NewRoot(false);
    }

    // A family over the file's root storage, in the model, with its first properties written.
    CComPtr<IFamily> NewRoot(bool createProperties = true)
    {
        CComPtr<IFamily> family;
        EXPECT_EQ(S_OK, CFamily::CreateInstance(&family));
        EXPECT_EQ(S_OK, family->put_Element(m_root));
        EXPECT_EQ(S_OK, family->put_Model(m_model));
        if (createProperties)
        {
            EXPECT_EQ(S_OK, family->CreateProperties());
        }
        return family;
    }

    // The model updates received since the last call, each as "guid type before event".
    std::vector<std::string> TakeUpdates()
    {
        std::vector<std::string> updates;
        std::lock_guard<std::mutex> guard(m_sink->lock);
        for (const SReceivedEvent& event : m_sink->events)
        {
            if (event.dispid == kDispidOnModelUpdate)
            {
                updates.push_back(event.arguments[0] + " " + event.arguments[1] + " " + event.arguments[2] +
                                  " " + event.arguments[3]);
            }
        }
        m_sink->events.clear();
        return updates;
    }

    CScratchFolder m_folder;
    CComPtr<IArchiveModel> m_archive;
    CComPtr<IArchiveStorage> m_root;
    CComPtr<IModel> m_model;
    CRecordingSink* m_sink = nullptr;
    CComPtr<IDispatch> m_sinkHold;
    DWORD m_cookie = 0;
    CComPtr<IFamily> m_family;
};

// Adds a child of each kind through the family and its geometry; the key's first letter names the kind.
CComPtr<IModelElement> AddChild(IFamily& family, const std::u16string& key, HRESULT* result = nullptr)
{
    CComBSTR name(key.c_str());
    CComPtr<IModelElement> element;
    HRESULT hr = E_FAIL;
    CComPtr<IGeometry> geometry;
    EXPECT_EQ(S_OK, family.get_Geometry(&geometry));
    switch (key[0])
    {
    case u'F':
    {
        CComPtr<IFamily> child;
        hr = family.get_AddFamily(name, &child);
        element = child.Get();
        break;
    }
    case u'S':
    {
        CComPtr<IScan> child;
        hr = family.get_AddScan(name, &child);
        element = child.Get();
        break;
    }
    case u'C':
    {
        CComPtr<ICurve> child;
        hr = geometry->get_AddCurve(name, &child);
        element = child.Get();
        break;
    }
    default:
    {
        CComPtr<ISurface> child;
        hr = geometry->get_AddSurface(name, &child);
        element = child.Get();
        break;
    }
    }
    if (result != nullptr)
    {
        *result = hr;
    }
    return element;
}
} // namespace

TEST_F(ElementCollectionsTest, ANewFamilyHasFourEmptyCollectionsAndItsGeometry)
{
    const SHeld held = Held();
    IModelCollection* const all[] = {held.families.Get(), held.scans.Get(), held.curves.Get(),
                                     held.surfaces.Get()};
    for (IModelCollection* collection : all)
    {
        LONG count = -1;
        EXPECT_EQ(S_OK, collection->get_Count(&count));
        EXPECT_EQ(0, count);
    }
    // Each collection's children get this family as their parent.
    const std::u16string keys[] = {u"F1", u"S1", u"C1", u"M1"};
    for (const std::u16string& key : keys)
    {
        CComPtr<IModelElement> child = AddChild(*m_family, key);
        ASSERT_TRUE(child) << BstrToUtf8(CComBSTR(key.c_str()));
        CComPtr<IFamily> parent;
        EXPECT_EQ(S_OK, child->get_Parent(&parent));
        EXPECT_EQ(m_family.Get(), parent.Get());
        CComPtr<IModel> model;
        EXPECT_EQ(S_OK, child->get_Model(&model));
        EXPECT_EQ(m_model.Get(), model.Get());
    }
}

TEST_F(ElementCollectionsTest, CreationRoutinesRefuseOtherInterfacesAndAggregateOnlyTheRegisteredKinds)
{
    CComPtr<IUnknown> outer;
    ASSERT_EQ(S_OK, CScan::CreateInstance(&outer)); // any object serves as the outer one
    const LONG locks = ThisModule().GetLockCount();
    struct SCase
    {
        const char* name;
        HRESULT (*create)(IUnknown* outer, REFIID iid, void** object);
        bool aggregatable;
    };
    const SCase cases[] = {
        {"Family", &CComCreator<CFamily>::CreateInstance, true},
        {"Scan", &CComCreator<CScan>::CreateInstance, true},
        {"Families", &CComCreator<CFamilies>::CreateInstance, true},
        {"Scans", &CComCreator<CScans>::CreateInstance, true},
        {"Curve", &CComCreator<CCurve>::CreateInstance, false},
        {"Surface", &CComCreator<CSurface>::CreateInstance, false},
        {"Curves", &CComCreator<CCurves>::CreateInstance, false},
        {"Surfaces", &CComCreator<CSurfaces>::CreateInstance, false},
    };
    for (const SCase& c : cases)
    {
        void* object = reinterpret_cast<void*>(1);
        // An interface the class does not have: no object is left behind.
        EXPECT_EQ(E_NOINTERFACE, c.create(nullptr, IArchiveStorage::Iid, &object)) << c.name;
        EXPECT_EQ(nullptr, object) << c.name;
        EXPECT_EQ(locks, ThisModule().GetLockCount()) << c.name;

        IUnknown* inner = nullptr;
        const HRESULT hr = c.create(outer, IUnknown::Iid, reinterpret_cast<void**>(&inner));
        EXPECT_EQ(c.aggregatable ? S_OK : CLASS_E_NOAGGREGATION, hr) << c.name;
        if (inner != nullptr)
        {
            inner->Release();
        }
        EXPECT_EQ(locks, ThisModule().GetLockCount()) << c.name;
    }
}

TEST_F(ElementCollectionsTest, AddCreatesTheChildsStorageWithItsFirstStreamsBetweenTwoFamilyUpdates)
{
    const std::string family = BstrToUtf8(CComBSTR(GuidOf(*m_family).c_str()));
    TakeUpdates();
    const std::u16string keys[] = {u"F1", u"S1", u"C1", u"M1"};
    for (const std::u16string& key : keys)
    {
        HRESULT hr = E_FAIL;
        CComPtr<IModelElement> child = AddChild(*m_family, key, &hr);
        EXPECT_EQ(S_OK, hr);
        ASSERT_TRUE(child);
        const std::vector<std::string> expected = {family + " 1 1 0", family + " 1 0 0"};
        EXPECT_EQ(expected, TakeUpdates());
        CComPtr<IArchiveStorage> storage;
        ASSERT_EQ(S_OK, child->get_Element(&storage));
        CComBSTR name;
        ASSERT_EQ(S_OK, child->get_Name(&name));
        EXPECT_EQ(key, name.View());
        EXPECT_TRUE(StreamOf(*storage, u"Properties"));
        EXPECT_TRUE(StreamOf(*storage, u"Position"));
        CComPtr<IFamily> asFamily;
        EXPECT_EQ(key[0] == u'F' ? S_OK : E_NOINTERFACE, child->QueryInterface(&asFamily));
    }
    EXPECT_EQ((std::vector<std::u16string>{u"F1", u"S1", u"C1", u"M1"}), StorageNames(*m_root));

    // A present key gives the present child, creates nothing and fires nothing.
    CComPtr<IModelElement> first = AddChild(*m_family, u"S1");
    HRESULT again = E_FAIL;
    CComPtr<IModelElement> second = AddChild(*m_family, u"S1", &again);
    EXPECT_EQ(S_FALSE, again);
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(4u, StorageNames(*m_root).size());
    EXPECT_TRUE(TakeUpdates().empty());

    // With the family's events suspended the child comes without updates.
    ASSERT_EQ(S_OK, m_family->SuspendUpdateEvents());
    EXPECT_TRUE(AddChild(*m_family, u"S2"));
    EXPECT_TRUE(TakeUpdates().empty());
}

TEST_F(ElementCollectionsTest, AddFailuresLeaveTheFamilyAsItWas)
{
    const struct
    {
        const char* name;
        std::u16string key; // its first letter picks the adder
        LONG accessKey;
        HRESULT expected;
    } cases[] = {
        {"empty key", u"", VXAccessConstant(), E_INVALIDARG},
        {"name the file cannot hold", u"S/1", VXAccessConstant(), STG_E_INVALIDNAME},
        {"key differing only in case", u"SA", VXAccessConstant(), STG_E_FILEALREADYEXISTS},
        // The first letter tells a stored child's kind when the file is opened again.
        {"key of another kind's letter", u"s1", VXAccessConstant(), E_INVALIDARG},
        {"family without the access key", u"F2", VXAccessConstant() + 1, E_NOTIMPL},
        {"scan without the access key", u"S2", VXAccessConstant() + 1, E_NOTIMPL},
        {"curve without the access key", u"C2", VXAccessConstant() + 1, E_NOTIMPL},
        {"surface without the access key", u"M2", VXAccessConstant() + 1, E_NOTIMPL},
    };
    AddChild(*m_family, u"Sa");
    for (const auto& c : cases)
    {
        ASSERT_EQ(S_OK, m_model->AccessKey(c.accessKey));
        m_model->UnsetDirty();
        TakeUpdates();
        HRESULT hr = S_OK;
        EXPECT_FALSE(AddChild(*m_family, c.key, &hr)) << c.name;
        EXPECT_EQ(c.expected, hr) << c.name;
        EXPECT_EQ(std::vector<std::u16string>{u"Sa"}, StorageNames(*m_root)) << c.name;
        LONG dirty = 1;
        EXPECT_EQ(S_OK, m_model->get_Dirty(&dirty));
        // A refused add changes nothing and announces nothing; the others are bracketed as any add.
        if (c.expected == E_NOTIMPL)
        {
            EXPECT_EQ(0, dirty) << c.name;
        }
        // A refused access or a key of another kind's letter is refused before the add's update
        // bracket; the other failures end inside it.
        const bool refusedFirst = c.expected == E_NOTIMPL || c.key == u"s1";
        EXPECT_EQ(refusedFirst, TakeUpdates().empty()) << c.name;
    }
}

TEST_F(ElementCollectionsTest, ChildIdsAreIssuedOnceInOrderAndKeptInTheGuidsStream)
{
    // The ids of the children added so far are issued by the adders.
    CComPtr<IModelElement> scan = AddChild(*m_family, u"S1");
    CComPtr<IModelElement> curve = AddChild(*m_family, u"C1");
    const Bytes two = StreamBytes(*StreamOf(*m_root, u"Guids"));
    EXPECT_EQ(88u, two.size());
    CComBSTR other(u"0a1b2c3d-0000-4000-8000-00000000000f");
    const CComBSTR scanGuid(GuidOf(*scan).c_str());
    const CComBSTR curveGuid(GuidOf(*curve).c_str());
    const struct
    {
        BSTR guid;
        LONG id;
    } asks[] = {{scanGuid, 1}, {curveGuid, 2}, {other, 3}, {scanGuid, 1}};
    for (const auto& ask : asks)
    {
        LONG id = 0;
        EXPECT_EQ(S_OK, m_family->get_ChildID(ask.guid, &id));
        EXPECT_EQ(ask.id, id);
    }
    const Bytes three = StreamBytes(*StreamOf(*m_root, u"Guids"));
    ASSERT_EQ(128u, three.size());
    EXPECT_EQ(3, LittleEndianLong(three, 0));
    EXPECT_EQ(3, LittleEndianLong(three, 4));
    EXPECT_EQ(3, LittleEndianLong(three, 8 + 40 * 2));
    EXPECT_EQ(0, std::memcmp(three.data() + 12 + 40 * 2, BstrToUtf8(other).data(), 36));

    const struct
    {
        LONG id;
        const char* guid;
    } lookups[] = {{3, "0a1b2c3d-0000-4000-8000-00000000000f"}, {7, "undefined guid"}, {0, "undefined guid"}};
    for (const auto& lookup : lookups)
    {
        CComBSTR guid;
        EXPECT_EQ(S_OK, m_family->get_ChildGUID(lookup.id, &guid));
        EXPECT_EQ(lookup.guid, guid.ToUtf8());
    }

    // A GUID the stream cannot hold as it is gets no id.
    const char16_t* const wrong[] = {u"", u"0a1b2c3d", u"0a1b2c3d-0000-4000-8000-00000000000f0"};
    for (const char16_t* guid : wrong)
    {
        LONG id = 0;
        EXPECT_EQ(E_INVALIDARG, m_family->get_ChildID(CComBSTR(guid), &id));
        EXPECT_EQ(-1, id);
    }
    EXPECT_EQ(128u, StreamBytes(*StreamOf(*m_root, u"Guids")).size());
}

TEST_F(ElementCollectionsTest, RemovingAChildRemovesItsStorageAndKeepsItsChildId)
{
    const std::u16string keys[] = {u"F1", u"S1", u"C1", u"M1"};
    for (const std::u16string& key : keys)
    {
        CComPtr<IModelElement> child = AddChild(*m_family, key);
        ASSERT_TRUE(child);
        const std::u16string guid = GuidOf(*child);
        LONG id = 0;
        ASSERT_EQ(S_OK, m_family->get_ChildID(CComBSTR(guid.c_str()), &id));
        CComBSTR name(key.c_str());
        CComPtr<IGeometry> geometry;
        ASSERT_EQ(S_OK, m_family->get_Geometry(&geometry));
        HRESULT removed = E_FAIL;
        switch (key[0])
        {
        case u'F':
            removed = m_family->RemoveFamilyKey(name);
            break;
        case u'S':
            removed = m_family->RemoveScanKey(name);
            break;
        case u'C':
            removed = geometry->RemoveCurveKey(name);
            break;
        default:
            removed = geometry->RemoveSurfaceKey(name);
            break;
        }
        EXPECT_EQ(S_OK, removed);
        EXPECT_TRUE(StorageNames(*m_root).empty());
        CComPtr<IFamily> parent;
        EXPECT_EQ(S_OK, child->get_Parent(&parent));
        EXPECT_FALSE(parent);
        LONG again = 0;
        EXPECT_EQ(S_OK, m_family->get_ChildID(CComBSTR(guid.c_str()), &again));
        EXPECT_EQ(id, again);
    }
}

TEST_F(ElementCollectionsTest, ATreeComesBackWholeFromTheFile)
{
    CComPtr<IModelElement> family = AddChild(*m_family, u"F1");
    CComPtr<IFamily> inner;
    ASSERT_EQ(S_OK, family->QueryInterface(&inner));
    std::vector<std::pair<std::u16string, std::u16string>> saved; // key path, GUID
    saved.emplace_back(u"F1", GuidOf(*family));
    for (const char16_t* key : {u"S1", u"C1", u"M1", u"F2"})
    {
        saved.emplace_back(std::u16string(u"F1/") + key, GuidOf(*AddChild(*inner, key)));
    }
    saved.emplace_back(u"S9", GuidOf(*AddChild(*m_family, u"S9")));
    const std::u16string rootGuid = GuidOf(*m_family);
    family.Release();
    inner.Release();
    ASSERT_NO_FATAL_FAILURE(SaveAndReopen());
    m_model->UnsetDirty();
    ASSERT_EQ(S_OK, m_family->Load(vxFileReadWrite, 1));
    ASSERT_EQ(S_OK, m_family->ReadProperties());
    LONG dirty = 1;
    EXPECT_EQ(S_OK, m_model->get_Dirty(&dirty));
    EXPECT_EQ(0, dirty); // loading writes nothing
    EXPECT_EQ(rootGuid, GuidOf(*m_family));
    CComPtr<IFamily> loaded;
    ASSERT_EQ(S_OK, m_family->get_FamilyKey(CComBSTR(u"F1"), &loaded));
    CComPtr<IGeometry> geometry;
    ASSERT_EQ(S_OK, loaded->get_Geometry(&geometry));
    CComPtr<IScan> scan;
    CComPtr<ICurve> curve;
    CComPtr<ISurface> surface;
    CComPtr<IFamily> deeper;
    CComPtr<IScan> rootScan;
    ASSERT_EQ(S_OK, loaded->get_ScanKey(CComBSTR(u"S1"), &scan));
    ASSERT_EQ(S_OK, geometry->get_CurveKey(CComBSTR(u"C1"), &curve));
    ASSERT_EQ(S_OK, geometry->get_SurfaceKey(CComBSTR(u"M1"), &surface));
    ASSERT_EQ(S_OK, loaded->get_FamilyKey(CComBSTR(u"F2"), &deeper));
    ASSERT_EQ(S_OK, m_family->get_ScanKey(CComBSTR(u"S9"), &rootScan));
    IModelElement* const found[] = {loaded.Get(),  scan.Get(),   curve.Get(),
                                    surface.Get(), deeper.Get(), rootScan.Get()};
    for (std::size_t i = 0; i < saved.size(); ++i)
    {
        EXPECT_EQ(saved[i].second, GuidOf(*found[i])) << BstrToUtf8(CComBSTR(saved[i].first.c_str()));
        CComPtr<IFamily> parent;
        EXPECT_EQ(S_OK, found[i]->get_Parent(&parent));
        EXPECT_TRUE(parent);
    }
    // The ids issued before the save are the family's after the load.
    LONG id = 0;
    EXPECT_EQ(S_OK, loaded->get_ChildID(CComBSTR(saved[1].second.c_str()), &id));
    EXPECT_EQ(1, id);
}

TEST_F(ElementCollectionsTest, LoadRefusesStoredTreesItCannotTellApart)
{
    const struct
    {
        const char* name;
        std::vector<std::u16string> path; // each below the one before
        int depth;                        // how often the last name nests in itself
    } cases[] = {
        {"a name whose letter tells no kind", {u"X1"}, 1},
        {"a kind letter in lower case", {u"f1"}, 1},
        {"a name that tells no kind deep in the tree", {u"F1", u"F2", u"Q"}, 1},
        {"families nested deeper than the file is read", {u"F"}, 300},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_family.Release();
        m_root.Release();
        m_archive->Close();
        std::filesystem::remove(m_folder / "tree.scn");
        OpenFile(true);
        CComPtr<IArchiveStorage> at = m_root;
        for (std::size_t i = 0; i < c.path.size(); ++i)
        {
            const int times = i + 1 == c.path.size() ? c.depth : 1;
            for (int n = 0; n < times; ++n)
            {
                at = archivetest::AddStorage(*at, c.path[i].c_str());
                ASSERT_TRUE(at);
            }
        }
        at.Release();
        ASSERT_NO_FATAL_FAILURE(SaveAndReopen());
        EXPECT_TRUE(FAILED(m_family->Load(vxFileReadWrite, 1)));
    }
}

TEST_F(ElementCollectionsTest, ReleasingAFamilyLeavesItsChildrensStorages)
{
    for (const char16_t* key : {u"F1", u"S1", u"C1", u"M1"})
    {
        AddChild(*m_family, key);
    }
    m_family.Release();
    EXPECT_EQ((std::vector<std::u16string>{u"F1", u"S1", u"C1", u"M1"}), StorageNames(*m_root));
}

TEST_F(ElementCollectionsTest, RemovingAChildDropsTheRecordsThatNameIt)
{
    // S1, S2 and S3 hold child ids 1, 2 and 3 and scan positions 0, 1 and 2; F1 holds id 4.
    for (const char16_t* key : {u"S1", u"S2", u"S3", u"F1"})
    {
        AddChild(*m_family, key);
    }
    const VXCorrespondence first{2, 7, 3, 8, 0.5f, 0}, middle{1, 7, 3, 8, 0.5f, 0}, last{1, 7, 2, 8, 0.5f, 0},
        family{4, 1, 1, 1, 1.0f, 0};
    const VXCorrespondence atPosition1{1, 0, 0, 0, 0.0f, 0}, atPosition2{0, 0, 2, 0, 0.0f, 0};
    archivetest::AddStream(*m_root, u"AlignmentCorrespondences", ListBytes({first, middle, last, family}));
    archivetest::AddStream(*m_root, u"DuplicateVertices", ListBytes({atPosition1, atPosition2}));
    ASSERT_EQ(S_OK, m_family->Read());
    ASSERT_EQ(4u, Records(*m_family, false).size());

    ASSERT_EQ(S_OK, m_family->RemoveScanKey(CComBSTR(u"S2")));
    EXPECT_EQ((std::vector<VXCorrespondence>{middle, family}), Records(*m_family, false));
    EXPECT_EQ((std::vector<VXCorrespondence>{atPosition2}), Records(*m_family, true));
    EXPECT_EQ(ListBytes({middle, family}), StreamBytes(*StreamOf(*m_root, u"AlignmentCorrespondences")));
    EXPECT_EQ(ListBytes({atPosition2}), StreamBytes(*StreamOf(*m_root, u"DuplicateVertices")));

    // A family's correspondences go with it; duplicates name only scans.
    ASSERT_EQ(S_OK, m_family->RemoveFamilyKey(CComBSTR(u"F1")));
    EXPECT_EQ((std::vector<VXCorrespondence>{middle}), Records(*m_family, false));
    EXPECT_EQ((std::vector<VXCorrespondence>{atPosition2}), Records(*m_family, true));
}

TEST_F(ElementCollectionsTest, AChildFamilysMarkerTakesTheCorrespondencesOnItAlong)
{
    CComPtr<IModelElement> child = AddChild(*m_family, u"F1");
    AddChild(*m_family, u"S1");
    VXPoint point{1.0f, 2.0f, 3.0f};
    LONG kept = 0;
    LONG removed = 0;
    ASSERT_EQ(S_OK, child->get_AddMarker(&point, &kept));
    ASSERT_EQ(S_OK, child->get_AddMarker(&point, &removed));
    // F1 holds child id 1, S1 child id 2.
    const VXCorrespondence onRemoved{1, removed, 2, 5, 1.0f, 0}, onKept{2, 5, 1, kept, 1.0f, 0},
        onRemovedAsSecond{2, 6, 1, removed, 1.0f, 0};
    archivetest::AddStream(*m_root, u"AlignmentCorrespondences",
                           ListBytes({onRemoved, onKept, onRemovedAsSecond}));
    ASSERT_EQ(S_OK, m_family->Read());

    ASSERT_EQ(S_OK, child->RemoveMarkerID(removed));
    EXPECT_EQ((std::vector<VXCorrespondence>{onKept}), Records(*m_family, false));
}

TEST_F(ElementCollectionsTest, RecordPositionsOutsideTheListsAreRefused)
{
    archivetest::AddStream(*m_root, u"DuplicateVertices", ListBytes({VXCorrespondence{1, 2, 3, 4, 0.0f, 0}}));
    ASSERT_EQ(S_OK, m_family->Read());
    VXCorrespondence record{};
    const LONG positions[] = {-1, 1, 0x7FFFFFFF};
    for (const LONG pos : positions)
    {
        EXPECT_EQ(vxErrorIndexOutOfRange, m_family->get_Duplicate(pos, &record)) << pos;
        EXPECT_EQ(vxErrorIndexOutOfRange, m_family->RemoveDuplicate(pos)) << pos;
        EXPECT_EQ(vxErrorIndexOutOfRange, m_family->get_Correspondence(pos - 1, &record)) << pos;
    }
    EXPECT_EQ(1u, Records(*m_family, true).size());
}

TEST_F(ElementCollectionsTest, AScanKeepsItsTextureNamesAndSettingsAcrossASave)
{
    CComPtr<IModelElement> element = AddChild(*m_family, u"S1");
    CComPtr<IScan> scan;
    ASSERT_EQ(S_OK, element->QueryInterface(&scan));
    const std::string guid = BstrToUtf8(CComBSTR(GuidOf(*scan).c_str()));
    const std::u16string longName(300, u'a');
    const struct
    {
        const char* name;
        CComBSTR given;
        std::u16string kept;
    } cases[] = {
        {"mixed case", CComBSTR(u"Scan001.JPG"), u"Scan001.JPG"},
        {"longer than a file name", CComBSTR(longName.c_str()), longName.substr(0, 259)},
        {"none", CComBSTR(), u""},
    };
    for (const auto& c : cases)
    {
        TakeUpdates();
        ASSERT_EQ(S_OK, scan->put_TextureName(c.given)) << c.name;
        ASSERT_EQ(S_OK, scan->put_RawTextureName(c.given)) << c.name;
        EXPECT_EQ(
            (std::vector<std::string>{guid + " 2 1 6", guid + " 2 0 6", guid + " 2 1 7", guid + " 2 0 7"}),
            TakeUpdates())
            << c.name;
        CComBSTR texture;
        CComBSTR raw;
        ASSERT_EQ(S_OK, scan->get_TextureName(&texture));
        ASSERT_EQ(S_OK, scan->get_RawTextureName(&raw));
        EXPECT_EQ(c.kept, texture.View()) << c.name;
        EXPECT_EQ(c.kept, raw.View()) << c.name;
    }
    // With the scan's events suspended the names still reach the file.
    ASSERT_EQ(S_OK, scan->SuspendUpdateEvents());
    TakeUpdates();
    ASSERT_EQ(S_OK, scan->put_TextureName(CComBSTR(u"scan1.jpg")));
    ASSERT_EQ(S_OK, scan->put_RawTextureName(CComBSTR(u"scan1.raw")));
    EXPECT_TRUE(TakeUpdates().empty());
    VXFilterParms settings{};
    ASSERT_EQ(S_OK, scan->get_FilterParms(&settings));
    ASSERT_EQ(S_OK, scan->Write());

    element.Release();
    scan.Release();
    ASSERT_NO_FATAL_FAILURE(SaveAndReopen());
    ASSERT_EQ(S_OK, m_family->Load(vxFileReadWrite, 1));
    ASSERT_EQ(S_OK, m_family->get_ScanKey(CComBSTR(u"S1"), &scan));
    ASSERT_EQ(S_OK, scan->Read());
    CComBSTR texture;
    CComBSTR raw;
    ASSERT_EQ(S_OK, scan->get_TextureName(&texture));
    ASSERT_EQ(S_OK, scan->get_RawTextureName(&raw));
    EXPECT_EQ(u"scan1.jpg", texture.View());
    EXPECT_EQ(u"scan1.raw", raw.View());
    VXFilterParms read{};
    ASSERT_EQ(S_OK, scan->get_FilterParms(&read));
    EXPECT_EQ(0, std::memcmp(&settings, &read, sizeof(read)));
    EXPECT_EQ(vxErrorInvalidPointer, scan->get_FilterParms(nullptr));
    EXPECT_EQ(vxErrorInvalidPointer, scan->get_TextureName(nullptr));
}

TEST_F(ElementCollectionsTest, AFamilyFindsItsChildrenByGuidAndAnswersForItsSignature)
{
    CComPtr<IModelElement> family = AddChild(*m_family, u"F1");
    CComPtr<IModelElement> scan = AddChild(*m_family, u"S1");
    CComPtr<IModelElement> curve = AddChild(*m_family, u"C1");
    CComPtr<IGeometry> geometry;
    ASSERT_EQ(S_OK, m_family->get_Geometry(&geometry));
    std::u16string upper = GuidOf(*scan);
    for (char16_t& c : upper)
    {
        c = (c >= u'a' && c <= u'f') ? static_cast<char16_t>(c - u'a' + u'A') : c;
    }
    const struct
    {
        const char* name;
        HRESULT (*find)(IFamily&, IGeometry&, BSTR, LONG*);
        std::u16string guid;
        HRESULT expected;
        LONG position;
    } cases[] = {
        {"family", [](IFamily& f, IGeometry&, BSTR g, LONG* p) { return f.get_FindFamilyGUID(g, p); },
         GuidOf(*family), S_OK, 0},
        {"scan", [](IFamily& f, IGeometry&, BSTR g, LONG* p) { return f.get_FindScanGUID(g, p); },
         GuidOf(*scan), S_OK, 0},
        {"curve", [](IFamily&, IGeometry& g, BSTR t, LONG* p) { return g.get_FindCurveGUID(t, p); },
         GuidOf(*curve), S_OK, 0},
        {"scan's GUID among the families",
         [](IFamily& f, IGeometry&, BSTR g, LONG* p) { return f.get_FindFamilyGUID(g, p); }, GuidOf(*scan),
         S_FALSE, -1},
        {"upper case", [](IFamily& f, IGeometry&, BSTR g, LONG* p) { return f.get_FindScanGUID(g, p); },
         upper, S_FALSE, -1},
    };
    for (const auto& c : cases)
    {
        LONG position = 7;
        EXPECT_EQ(c.expected, c.find(*m_family, *geometry, CComBSTR(c.guid.c_str()), &position)) << c.name;
        EXPECT_EQ(c.position, position) << c.name;
        EXPECT_EQ(vxErrorInvalidPointer, c.find(*m_family, *geometry, CComBSTR(c.guid.c_str()), nullptr))
            << c.name;
    }

    // The 64 signature bytes, each widened with its sign; only 64 values are handed out.
    LONG values[65] = {};
    values[64] = 12345;
    EXPECT_EQ(S_OK, m_family->GetSignature(64, values));
    const std::string& signature = static_cast<CFamily*>(m_family.Get())->Properties().signature;
    ASSERT_EQ(64u, signature.size());
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ(static_cast<LONG>(static_cast<signed char>(signature[static_cast<std::size_t>(i)])),
                  values[i]);
    }
    EXPECT_EQ(12345, values[64]);
    const LONG counts[] = {63, 65, 0, -64};
    for (const LONG count : counts)
    {
        EXPECT_EQ(E_FAIL, m_family->GetSignature(count, values)) << count;
    }
    EXPECT_EQ(vxErrorInvalidPointer, m_family->GetSignature(64, nullptr));
    LONG valid = 0;
    EXPECT_EQ(S_OK, m_family->get_IsValid(&valid));
    EXPECT_EQ(1, valid);

    // Update events of the family follow its own switch.
    TakeUpdates();
    EXPECT_EQ(S_OK, m_family->UpdateEvent(vxUpdateTransform));
    EXPECT_EQ(2u, TakeUpdates().size());
    ASSERT_EQ(S_OK, m_family->SuspendUpdateEvents());
    LONG enabled = 1;
    EXPECT_EQ(S_OK, m_family->get_EventsEnabled(&enabled));
    EXPECT_EQ(0, enabled);
    EXPECT_EQ(S_OK, m_family->UpdateEvent(vxUpdateTransform));
    EXPECT_TRUE(TakeUpdates().empty());
}

TEST_F(ElementCollectionsTest, CurvesAndSurfacesAnnounceThroughTheirFamilysSwitch)
{
    CComPtr<IModelElement> curveElement = AddChild(*m_family, u"C1");
    CComPtr<IModelElement> surfaceElement = AddChild(*m_family, u"M1");
    CComPtr<ICurve> curve;
    CComPtr<ISurface> surface;
    ASSERT_EQ(S_OK, curveElement->QueryInterface(&curve));
    ASSERT_EQ(S_OK, surfaceElement->QueryInterface(&surface));
    const std::string curveGuid = BstrToUtf8(CComBSTR(GuidOf(*curve).c_str()));
    const std::string surfaceGuid = BstrToUtf8(CComBSTR(GuidOf(*surface).c_str()));
    for (const bool familyEnabled : {true, false})
    {
        ASSERT_EQ(S_OK, familyEnabled ? m_family->ResumeUpdateEvents() : m_family->SuspendUpdateEvents());
        TakeUpdates();
        EXPECT_EQ(S_OK, curve->UpdateEvent(vxUpdateTransform));
        EXPECT_EQ(S_OK, surface->UpdateEvent(vxUpdateTopology));
        const std::vector<std::string> expected =
            familyEnabled ? std::vector<std::string>{curveGuid + " 3 1 4", curveGuid + " 3 0 4",
                                                     surfaceGuid + " 4 1 5", surfaceGuid + " 4 0 5"}
                          : std::vector<std::string>{};
        EXPECT_EQ(expected, TakeUpdates()) << familyEnabled;
    }
}

TEST_F(ElementCollectionsTest, AFamilyReleasesWhatItHoldsInTheReverseOrderOfMaking)
{
    AddChild(*m_family, u"S1");
    ASSERT_EQ(S_OK, m_model->EnableTrace(1, 0));
    m_family.Release();
    ASSERT_EQ(S_OK, m_model->EnableTrace(1, 2));
    const std::vector<std::string> lines = m_sink->Lines();
    std::vector<std::string> releases;
    for (const std::string& line : lines)
    {
        if (line.find("::FinalRelease") != std::string::npos || line == "CGeometry::~dtor")
        {
            releases.push_back(line);
        }
    }
    const std::vector<std::string> expected = {
        "CFamily::FinalRelease", "CGeometry::~dtor",    "CSurfaces::FinalRelease", "CCurves::FinalRelease",
        "CScans::FinalRelease",  "CScan::FinalRelease", "CFamilies::FinalRelease"};
    EXPECT_EQ(expected, releases);
}

TEST_F(ElementCollectionsTest, CollectionsHeldPastTheirFamilyNoLongerReachIt)
{
    CComPtr<IModelElement> scan = AddChild(*m_family, u"S1");
    const SHeld held = Held();
    IScans* scans = held.scans;
    IFamilies* families = held.families;
    IGeometry* geometry = held.geometry;
    m_family.Release();

    CComPtr<IFamily> parent;
    EXPECT_EQ(S_OK, scan->get_Parent(&parent));
    EXPECT_FALSE(parent);
    LONG count = -1;
    EXPECT_EQ(S_OK, scans->get_Count(&count));
    EXPECT_EQ(1, count);
    EXPECT_EQ(E_UNEXPECTED, scans->Remove(0));
    CComPtr<IScan> added;
    EXPECT_EQ(E_UNEXPECTED, scans->get_Add(CComBSTR(u"S2"), &added));
    CComPtr<IFamily> family;
    EXPECT_EQ(E_UNEXPECTED, families->get_Add(CComBSTR(u"F1"), &family));
    CComPtr<ICurve> curve;
    EXPECT_TRUE(FAILED(geometry->get_AddCurve(CComBSTR(u"C1"), &curve)));
    EXPECT_EQ(vxErrorInvalidPointer, geometry->get_CurveCount(&count));
    EXPECT_EQ(std::vector<std::u16string>{u"S1"}, StorageNames(*m_root));
}

TEST_F(ElementCollectionsTest, CutFilesOpenAsFarAsTheyHoldAndNoFurther)
{
    CComPtr<IModelElement> family = AddChild(*m_family, u"F1");
    CComPtr<IFamily> inner;
    ASSERT_EQ(S_OK, family->QueryInterface(&inner));
    AddChild(*inner, u"S1");
    AddChild(*inner, u"C1");
    AddChild(*m_family, u"S2");
    family.Release();
    inner.Release();
    ASSERT_NO_FATAL_FAILURE(SaveAndReopen());
    m_family.Release();
    m_root.Release();
    ASSERT_EQ(S_OK, m_archive->Close());

    const std::filesystem::path whole = m_folder / "tree.scn";
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::filesystem::path cut = m_folder / "cut.scn";
    const std::size_t sizes[] = {0, 511, 512, 1536, bytes.size() / 2, bytes.size() - 64, bytes.size() - 1};
    for (const std::size_t size : sizes)
    {
        std::ofstream(cut, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(size));
        const SElementTreeWalk walk = WalkElementTree(Utf8ToUtf16(cut.string()));
        EXPECT_LE(walk.families, 2) << size;
        EXPECT_LE(walk.scans, 2) << size;
    }
    const SElementTreeWalk walk = WalkElementTree(Utf8ToUtf16(whole.string()));
    EXPECT_EQ(S_OK, walk.load);
    EXPECT_EQ(2, walk.families);
    EXPECT_EQ(2, walk.scans);
    EXPECT_EQ(0, walk.failedReads);
}
