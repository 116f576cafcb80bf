// The COM-style face of the compound file: the structured-storage file calls, and IStorage,
// IStream and IEnumSTATSTG over our storages and streams.

#include "compat/cfb/StructuredStorage.h"
#include "compat/cfb/tests/CfbTestSupport.h"
#include "compat/com/ComApi.h"
#include "compat/com/ComPtr.h"

#include <fstream>
#include <string>
#include <vector>

namespace
{
using namespace cfbtest;

std::u16string U16(const std::string& path)
{
    return std::u16string(path.begin(), path.end());
}

struct SElementSeen
{
    std::u16string name;
    DWORD type;
    ULONGLONG size;
    bool operator==(const SElementSeen&) const = default;
};

std::vector<SElementSeen> Elements(IStorage& storage)
{
    CComPtr<IEnumSTATSTG> elements;
    EXPECT_EQ(storage.EnumElements(0, nullptr, 0, &elements), S_OK);
    std::vector<SElementSeen> seen;
    STATSTG stat{};
    while (elements && elements->Next(1, &stat, nullptr) == S_OK)
    {
        seen.push_back({stat.pwcsName, stat.type, stat.cbSize});
        CoTaskMemFree(stat.pwcsName);
    }
    return seen;
}

class CfbComStorageTest : public CTempFolderTest
{
protected:
    CComPtr<IStorage> CreateFile(const std::string& name)
    {
        CComPtr<IStorage> root;
        EXPECT_EQ(StgCreateStorageEx(U16(PathOf(name)).c_str(), kCreate, STGFMT_STORAGE, 0, nullptr, nullptr,
                                     IStorage::Iid, reinterpret_cast<void**>(&root)),
                  S_OK);
        return root;
    }
    HRESULT OpenFile(const std::u16string& path, CComPtr<IStorage>& root, DWORD mode = kOpen,
                     DWORD format = STGFMT_STORAGE)
    {
        return StgOpenStorageEx(path.c_str(), mode, format, 0, nullptr, nullptr, IStorage::Iid,
                                reinterpret_cast<void**>(&root));
    }
};

TEST_F(CfbComStorageTest, TreeWrittenThroughTheInterfacesReadsBackAfterReopening)
{
    {
        CComPtr<IStorage> root = CreateFile("tree.cfb");
        ASSERT_TRUE(root);
        CComPtr<IStorage> child;
        ASSERT_EQ(root->CreateStorage(u"S1", kCreate, 0, 0, &child), S_OK);
        CComPtr<IStream> stream;
        ASSERT_EQ(child->CreateStream(u"Properties", kCreate, 0, 0, &stream), S_OK);
        ULONG written = 0;
        ASSERT_EQ(stream->Write("abcdef", 6, &written), S_OK);
        EXPECT_EQ(written, 6u);
        ULONGLONG position = 99;
        ASSERT_EQ(stream->Seek(2, STREAM_SEEK_SET, &position), S_OK);
        EXPECT_EQ(position, 2u);
        char got[8] = {};
        ULONG read = 0;
        EXPECT_EQ(stream->Read(got, sizeof got, &read), S_OK) << "a short read is no error";
        EXPECT_EQ(std::string(got, read), "cdef");
        ASSERT_EQ(root->CreateStream(u"Old", kCreate, 0, 0, &stream), S_OK);
        ASSERT_EQ(stream->SetSize(5000), S_OK);
        stream.Release();
        EXPECT_EQ(root->RenameElement(u"Old", u"Big"), S_OK);
        ASSERT_EQ(root->CreateStream(u"Gone", kCreate, 0, 0, &stream), S_OK);
        stream.Release();
        EXPECT_EQ(root->DestroyElement(u"Gone"), S_OK);
        EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    CComPtr<IStorage> root;
    ASSERT_EQ(OpenFile(U16(PathOf("tree.cfb")), root), S_OK);
    EXPECT_EQ(Elements(*root),
              (std::vector<SElementSeen>{{u"S1", STGTY_STORAGE, 0}, {u"Big", STGTY_STREAM, 5000}}));
    CComPtr<IStorage> child;
    ASSERT_EQ(root->OpenStorage(u"S1", nullptr, kOpen, nullptr, 0, &child), S_OK);
    EXPECT_EQ(Elements(*child), (std::vector<SElementSeen>{{u"Properties", STGTY_STREAM, 6}}));
    STATSTG stat{};
    ASSERT_EQ(child->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(std::u16string(stat.pwcsName), u"S1");
    CoTaskMemFree(stat.pwcsName);

    // CopyTo reaches the destination's open stream in place.
    CComPtr<IStorage> copy = CreateFile("copy.cfb");
    CComPtr<IStorage> target;
    ASSERT_EQ(copy->CreateStorage(u"S1", kCreate, 0, 0, &target), S_OK);
    CComPtr<IStream> open;
    ASSERT_EQ(target->CreateStream(u"Properties", kCreate, 0, 0, &open), S_OK);
    ASSERT_EQ(root->CopyTo(0, nullptr, nullptr, copy), S_OK);
    ASSERT_EQ(open->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.pwcsName, nullptr);
    EXPECT_EQ(stat.cbSize, 6u);
}

TEST_F(CfbComStorageTest, EnumeratorSkipsResetsAndClones)
{
    CComPtr<IStorage> root = CreateFile("enum.cfb");
    for (const char16_t* name : {u"A", u"B", u"C"})
    {
        CComPtr<IStream> stream;
        ASSERT_EQ(root->CreateStream(name, kCreate, 0, 0, &stream), S_OK);
    }
    CComPtr<IEnumSTATSTG> elements;
    ASSERT_EQ(root->EnumElements(0, nullptr, 0, &elements), S_OK);
    EXPECT_EQ(elements->Skip(1), S_OK);
    CComPtr<IEnumSTATSTG> clone;
    ASSERT_EQ(elements->Clone(&clone), S_OK);
    STATSTG stats[3] = {};
    ULONG fetched = 0;
    EXPECT_EQ(clone->Next(3, stats, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(std::u16string(stats[0].pwcsName), u"B");
    EXPECT_EQ(std::u16string(stats[1].pwcsName), u"C");
    for (ULONG i = 0; i < fetched; ++i)
    {
        CoTaskMemFree(stats[i].pwcsName);
    }
    EXPECT_EQ(elements->Skip(5), S_FALSE);
    EXPECT_EQ(elements->Reset(), S_OK);
    EXPECT_EQ(elements->Next(3, stats, &fetched), S_OK);
    for (ULONG i = 0; i < fetched; ++i)
    {
        CoTaskMemFree(stats[i].pwcsName);
    }
    EXPECT_EQ(elements->Next(2, stats, nullptr), STG_E_INVALIDPOINTER);
}

TEST_F(CfbComStorageTest, FileCallsAnswerWithTheStructuredStorageCodes)
{
    CreateFile("open.cfb");
    {
        std::ofstream(PathOf("plain.txt")) << "not a compound file";
    }
    CComPtr<IStorage> held;
    ASSERT_EQ(OpenFile(U16(PathOf("held.cfb")), held), STG_E_FILENOTFOUND);
    held = CreateFile("held.cfb");

    struct SCase
    {
        const char* what;
        std::u16string path;
        DWORD mode;
        DWORD format;
        HRESULT open;
        HRESULT isStorage;
    };
    const SCase cases[] = {
        {"compound file", U16(PathOf("open.cfb")), kOpen, STGFMT_STORAGE, S_OK, S_OK},
        {"backslashes", U16(PathOf("open.cfb")).replace(0, 1, u"\\"), kOpen, STGFMT_DOCFILE, S_OK, S_OK},
        {"missing file", U16(PathOf("missing.cfb")), kOpen, STGFMT_STORAGE, STG_E_FILENOTFOUND,
         STG_E_FILENOTFOUND},
        {"plain file", U16(PathOf("plain.txt")), kOpen, STGFMT_STORAGE, STG_E_FILEALREADYEXISTS, S_FALSE},
        {"file open elsewhere", U16(PathOf("held.cfb")), kOpen, STGFMT_STORAGE, STG_E_SHAREVIOLATION, S_OK},
        {"transacted", U16(PathOf("open.cfb")), kOpen | STGM_TRANSACTED, STGFMT_STORAGE, STG_E_INVALIDFLAG,
         S_OK},
        {"other format", U16(PathOf("open.cfb")), kOpen, 4, STG_E_INVALIDPARAMETER, S_OK},
        {"empty name", u"", kOpen, STGFMT_STORAGE, STG_E_INVALIDNAME, STG_E_INVALIDNAME},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CComPtr<IStorage> root;
        EXPECT_EQ(OpenFile(c.path, root, c.mode, c.format), c.open);
        EXPECT_EQ(root != nullptr, c.open == S_OK);
        EXPECT_EQ(StgIsStorageFile(c.path.c_str()), c.isStorage);
    }
    EXPECT_EQ(StgOpenStorageEx(u"x", kOpen, STGFMT_STORAGE, 0, nullptr, nullptr, IStorage::Iid, nullptr),
              STG_E_INVALIDPOINTER);
}

TEST_F(CfbComStorageTest, ElementCallsRefuseBadArguments)
{
    CComPtr<IStorage> root = CreateFile("args.cfb");
    CComPtr<IStream> stream;
    CComPtr<IStorage> storage;
    EXPECT_EQ(root->CreateStream(u"s", kCreate, 0, 0, nullptr), STG_E_INVALIDPOINTER);
    EXPECT_EQ(root->CreateStream(u"s", kCreate, 1, 0, &stream), STG_E_INVALIDPARAMETER);
    EXPECT_EQ(root->CreateStream(nullptr, kCreate, 0, 0, &stream), STG_E_INVALIDNAME);
    EXPECT_EQ(root->CreateStream(u"0123456789012345678901234567890123", kCreate, 0, 0, &stream),
              STG_E_INVALIDNAME);
    EXPECT_EQ(root->OpenStream(u"none", nullptr, kOpen, 0, &stream), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->OpenStorage(u"none", nullptr, kOpen, nullptr, 0, &storage), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->OpenStorage(u"none", root, kOpen, nullptr, 0, &storage), STG_E_INVALIDPARAMETER);
    EXPECT_EQ(root->CopyTo(0, nullptr, nullptr, nullptr), STG_E_INVALIDPOINTER);
    ASSERT_EQ(root->CreateStorage(u"gone", kCreate, 0, 0, &storage), S_OK);
    ASSERT_EQ(storage->CreateStream(u"s", kCreate, 0, 0, &stream), S_OK);
    EXPECT_EQ(root->DestroyElement(u"gone"), S_OK);
    EXPECT_EQ(stream->Write("x", 1, nullptr), STG_E_REVERTED);
    EXPECT_EQ(stream->Write(nullptr, 1, nullptr), STG_E_INVALIDPOINTER);
}
} // namespace
