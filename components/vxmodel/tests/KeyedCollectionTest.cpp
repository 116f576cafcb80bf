// The keyed collections of a storage: keys, positions, adding and opening children, removing and
// renaming them, in the list and in the file.

#include "components/vxmodel/CArchiveStorage.h"
#include "components/vxmodel/tests/ArchiveTestSupport.h"

#include <functional>

namespace
{
using namespace archivetest;

// The names of the elements of a compound-file storage, in its order.
std::vector<std::u16string> FileElements(IArchiveStorage& storage)
{
    CComPtr<IStorage> element;
    EXPECT_EQ(storage.get_Element(&element), S_OK);
    CComPtr<IEnumSTATSTG> elements;
    EXPECT_EQ(element->EnumElements(0, nullptr, 0, &elements), S_OK);
    std::vector<std::u16string> names;
    STATSTG stat{};
    while (elements->Next(1, &stat, nullptr) == S_OK)
    {
        names.emplace_back(stat.pwcsName);
        CoTaskMemFree(stat.pwcsName);
    }
    return names;
}

std::vector<std::u16string> Keys(IArchiveCollection& collection)
{
    LONG count = 0;
    EXPECT_EQ(collection.get_Count(&count), S_OK);
    std::vector<std::u16string> keys;
    for (LONG at = 0; at < count; ++at)
    {
        CComBSTR key;
        EXPECT_EQ(collection.get_KeyAt(at, &key), S_OK);
        keys.emplace_back(key);
    }
    return keys;
}

std::u16string NameOf(IArchiveElement& element)
{
    CComBSTR name;
    EXPECT_EQ(element.get_Name(&name), S_OK);
    return std::u16string(name);
}

class KeyedCollectionTest : public CArchiveTest
{
protected:
    void SetUp() override
    {
        CArchiveTest::SetUp();
        m_archive = CreateArchive("keys.scn", m_root);
        ASSERT_TRUE(m_root);
        ASSERT_EQ(m_root->get_Storages(&m_storages), S_OK);
        ASSERT_EQ(m_root->get_Streams(&m_streams), S_OK);
    }

    CComPtr<IArchiveModel> m_archive;
    CComPtr<IArchiveStorage> m_root;
    CComPtr<IArchiveStorages> m_storages;
    CComPtr<IArchiveStreams> m_streams;
};

TEST_F(KeyedCollectionTest, AddingAPresentKeyGivesTheSameChildWithSFalse)
{
    CComPtr<IArchiveStorage> first;
    CComPtr<IArchiveStorage> second;
    EXPECT_EQ(m_storages->get_Add(CComBSTR(u"S1"), &first), S_OK);
    EXPECT_EQ(m_storages->get_Add(CComBSTR(u"S1"), &second), S_FALSE);
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(Keys(*m_storages), std::vector<std::u16string>{u"S1"});
    EXPECT_EQ(NameOf(*first), u"S1");
    CComPtr<IArchiveStorage> opened;
    EXPECT_EQ(m_storages->get_Open(CComBSTR(u"S1"), vxFileReadWrite, &opened), S_FALSE);
    EXPECT_EQ(opened.Get(), first.Get());
    EXPECT_EQ(FileElements(*m_root), std::vector<std::u16string>{u"S1"});
}

TEST_F(KeyedCollectionTest, FindComparesKeysExactly)
{
    AddStorage(*m_root, u"Scan");
    LONG position = 7;
    EXPECT_EQ(m_storages->get_Find(CComBSTR(u"scan"), &position), S_FALSE);
    EXPECT_EQ(position, -1);
    EXPECT_EQ(m_storages->get_Find(CComBSTR(u"Scan"), &position), S_OK);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(m_storages->get_Find(nullptr, &position), S_FALSE);
    CComPtr<IArchiveStorage> none;
    EXPECT_EQ(m_storages->get_ItemKey(CComBSTR(u"scan"), &none), S_FALSE);
    EXPECT_EQ(none, nullptr);
}

// The compound file names elements without regard to case and gives one name to one element of
// either kind: creating "scan" beside "Scan", or a stream "Scan", would replace the storage "Scan"
// and everything in it.
TEST_F(KeyedCollectionTest, KeysDifferingOnlyInCaseAreRefusedAndThePresentChildKeepsItsContent)
{
    CComPtr<IArchiveStorage> scan = AddStorage(*m_root, u"Scan");
    CComPtr<IArchiveStream> properties = AddStream(*scan, u"Properties", {1, 2, 3});
    CComPtr<IArchiveStream> position = AddStream(*m_root, u"Position", {4, 5});
    struct SCase
    {
        const char* what;
        std::function<HRESULT()> add;
    };
    const SCase cases[] = {
        {"storage",
         [&]
         {
             CComPtr<IArchiveStorage> twin;
             return m_storages->get_Add(CComBSTR(u"scan"), &twin);
         }},
        {"stream",
         [&]
         {
             CComPtr<IArchiveStream> twin;
             return m_streams->get_Add(CComBSTR(u"POSITION"), &twin);
         }},
        {"stream named as a storage",
         [&]
         {
             CComPtr<IArchiveStream> twin;
             return m_streams->get_Add(CComBSTR(u"Scan"), &twin);
         }},
        {"storage named as a stream in another case",
         [&]
         {
             CComPtr<IArchiveStorage> twin;
             return m_storages->get_Add(CComBSTR(u"position"), &twin);
         }},
        {"storage whose case twin is in the file only",
         [&]
         {
             CComPtr<IArchiveStorages> inner;
             EXPECT_EQ(scan->get_Storages(&inner), S_OK);
             CComPtr<IArchiveStorage> twin;
             return inner->get_Add(CComBSTR(u"properties"), &twin);
         }},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearErrorInfo();
        EXPECT_EQ(c.add(), STG_E_FILEALREADYEXISTS);
        EXPECT_EQ(TakeErrorDescription(), "File already exists.");
    }
    EXPECT_EQ(Keys(*m_storages), std::vector<std::u16string>{u"Scan"});
    EXPECT_EQ(Keys(*m_streams), std::vector<std::u16string>{u"Position"});
    EXPECT_EQ(StreamBytes(*properties), (Bytes{1, 2, 3}));
    EXPECT_EQ(StreamBytes(*position), (Bytes{4, 5}));
}

TEST_F(KeyedCollectionTest, KeysTheFileCannotNameLeaveTheListUnchanged)
{
    struct SCase
    {
        const char* what;
        const char16_t* key;
        HRESULT result;
        const char* description;
    };
    const SCase cases[] = {
        {"32 characters", u"S0123456789012345678901234567890", STG_E_INVALIDNAME, "Invalid name."},
        {"a slash", u"a/b", STG_E_INVALIDNAME, "Invalid name."},
        {"empty", u"", E_INVALIDARG, "Invalid argument."},
        {"missing", nullptr, E_INVALIDARG, "Invalid argument."},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const CComBSTR key(c.key);
        CComPtr<IArchiveStorage> storage;
        ClearErrorInfo();
        EXPECT_EQ(m_storages->get_Add(key, &storage), c.result);
        EXPECT_EQ(TakeErrorDescription(), c.description);
        CComPtr<IArchiveStream> stream;
        EXPECT_EQ(m_streams->get_Add(key, &stream), c.result);
        EXPECT_EQ(storage, nullptr);
        EXPECT_EQ(stream, nullptr);
    }
    LONG count = -1;
    EXPECT_EQ(m_storages->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(m_streams->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(FileElements(*m_root).empty());
}

TEST_F(KeyedCollectionTest, OpeningAMissingChildFailsAndLeavesTheListUnchanged)
{
    CComPtr<IArchiveStorage> storage;
    EXPECT_EQ(m_storages->get_Open(CComBSTR(u"missing"), vxFileReadWrite, &storage), STG_E_FILENOTFOUND);
    EXPECT_EQ(TakeErrorDescription(), "File not found.");
    CComPtr<IArchiveStream> stream;
    EXPECT_EQ(m_streams->get_Open(CComBSTR(u"missing"), vxFileReadWrite, &stream), STG_E_FILENOTFOUND);
    EXPECT_TRUE(Keys(*m_storages).empty());
    EXPECT_TRUE(Keys(*m_streams).empty());
}

TEST_F(KeyedCollectionTest, PositionsOutsideTheListAreRefused)
{
    AddStorage(*m_root, u"A");
    struct SCase
    {
        const char* what;
        std::function<HRESULT()> call;
    };
    CComPtr<IArchiveStorage> item;
    CComBSTR key;
    const SCase cases[] = {
        {"item -1", [&] { return m_storages->get_Item(-1, &item); }},
        {"item count", [&] { return m_storages->get_Item(1, &item); }},
        {"key at count", [&] { return m_storages->get_KeyAt(1, &key); }},
        {"remove count", [&] { return m_storages->Remove(1); }},
        {"remove -1", [&] { return m_storages->Remove(-1); }},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearErrorInfo();
        EXPECT_EQ(c.call(), E_INVALIDARG);
        EXPECT_EQ(TakeErrorDescription(), "Invalid argument.");
    }
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(Keys(*m_storages), std::vector<std::u16string>{u"A"});
    EXPECT_EQ(m_storages->get_Count(nullptr), vxErrorInvalidPointer);
    EXPECT_EQ(TakeErrorDescription(), std::nullopt);
    EXPECT_EQ(m_storages->get_Item(0, nullptr), E_POINTER);
    EXPECT_EQ(TakeErrorDescription(), "Invalid pointer.");
}

TEST_F(KeyedCollectionTest, RemovingStoragesDestroysThemInTheFileRemovingStreamsDoesNot)
{
    for (const char16_t* key : {u"A", u"B", u"C"})
    {
        AddStorage(*m_root, key);
    }
    for (const char16_t* key : {u"X", u"Y", u"Z"})
    {
        AddStream(*m_root, key);
    }
    EXPECT_EQ(m_storages->Remove(1), S_OK);
    EXPECT_EQ(Keys(*m_storages), (std::vector<std::u16string>{u"A", u"C"}));
    CComPtr<IArchiveStorage> moved;
    ASSERT_EQ(m_storages->get_Item(1, &moved), S_OK);
    EXPECT_EQ(NameOf(*moved), u"C");
    EXPECT_EQ(m_storages->RemoveKey(CComBSTR(u"B")), S_FALSE);
    EXPECT_EQ(m_streams->RemoveKey(CComBSTR(u"Y")), S_OK);
    EXPECT_EQ(Keys(*m_streams), (std::vector<std::u16string>{u"X", u"Z"}));
    EXPECT_EQ(FileElements(*m_root), (std::vector<std::u16string>{u"A", u"C", u"X", u"Y", u"Z"}));

    EXPECT_EQ(m_storages->RemoveAll(), S_OK);
    EXPECT_EQ(m_streams->RemoveAll(), S_OK);
    EXPECT_TRUE(Keys(*m_storages).empty());
    EXPECT_TRUE(Keys(*m_streams).empty());
    EXPECT_EQ(FileElements(*m_root), (std::vector<std::u16string>{u"X", u"Y", u"Z"})) << "the streams stay";
    EXPECT_EQ(NameOf(*moved), u"C");
}

TEST_F(KeyedCollectionTest, RenameChangesOnlyTheKey)
{
    CComPtr<IArchiveStorage> a = AddStorage(*m_root, u"a");
    EXPECT_EQ(m_storages->Rename(CComBSTR(u"a"), CComBSTR(u"b")), S_OK);
    LONG position = -1;
    EXPECT_EQ(m_storages->get_Find(CComBSTR(u"b"), &position), S_OK);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(NameOf(*a), u"a");
    EXPECT_EQ(FileElements(*m_root), std::vector<std::u16string>{u"a"});
    EXPECT_EQ(m_storages->Rename(CComBSTR(u"a"), CComBSTR(u"c")), S_FALSE);
    EXPECT_EQ(m_storages->Rename(CComBSTR(u"b"), CComBSTR(u"")), E_INVALIDARG);
    EXPECT_EQ(TakeErrorDescription(), "Invalid argument.");
    EXPECT_EQ(Keys(*m_storages), std::vector<std::u16string>{u"b"});
}

TEST_F(KeyedCollectionTest, RenamingAChildRenamesItsElementAndItsKey)
{
    CComPtr<IArchiveStorage> storage = AddStorage(*m_root, u"a");
    CComPtr<IArchiveStream> inner = AddStream(*storage, u"Properties", {9});
    CComPtr<IArchiveStream> stream = AddStream(*m_root, u"x", {7});
    EXPECT_EQ(storage->put_Name(CComBSTR(u"b")), S_OK);
    EXPECT_EQ(stream->put_Name(CComBSTR(u"y")), S_OK);
    EXPECT_EQ(NameOf(*storage), u"b");
    EXPECT_EQ(Keys(*m_storages), std::vector<std::u16string>{u"b"});
    EXPECT_EQ(Keys(*m_streams), std::vector<std::u16string>{u"y"});
    EXPECT_EQ(FileElements(*m_root), (std::vector<std::u16string>{u"b", u"y"}));
    EXPECT_EQ(StreamBytes(*inner), Bytes{9}) << "handles below a renamed storage keep working";

    // A name the file refuses leaves the child's name as the file has it.
    AddStorage(*m_root, u"c");
    EXPECT_EQ(storage->put_Name(CComBSTR(u"C")), STG_E_ACCESSDENIED);
    EXPECT_EQ(TakeErrorDescription(), "Access denied.");
    EXPECT_EQ(NameOf(*storage), u"b");
    EXPECT_EQ(Keys(*m_storages), (std::vector<std::u16string>{u"b", u"c"}));
}

TEST_F(KeyedCollectionTest, ChildrenOutlivingTheirCollectionForgetTheirParent)
{
    CComPtr<IArchiveStorage> child = AddStorage(*m_root, u"a");
    // The parent is an operation of the class, for use inside the store.
    CArchiveStorage& object = static_cast<CArchiveStorage&>(*child);
    CComPtr<IArchiveStorage> parent;
    ASSERT_EQ(object.get_Parent(&parent), S_OK);
    EXPECT_EQ(parent.Get(), m_root.Get());
    parent.Release();

    m_storages.Release();
    m_streams.Release();
    m_root.Release();
    EXPECT_EQ(m_archive->Close(), S_OK);
    ASSERT_EQ(object.get_Parent(&parent), S_OK);
    EXPECT_EQ(parent, nullptr);
    EXPECT_EQ(child->put_Name(CComBSTR(u"b")), E_UNEXPECTED);
    EXPECT_EQ(NameOf(*child), u"a");
}
} // namespace
