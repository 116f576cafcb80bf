#include "compat/com/ComApi.h"
#include "compat/com/DispEventSimpleImpl.h"
#include "compat/com/IErrorInfo.h"
#include "components/vxmodel/CArchiveModel.h"
#include "components/vxmodel/IArchiveStorages.h"
#include "components/vxmodel/Model.h"
#include "components/vxmodel/VXModelAccess.h"
#include "components/vxmodel/tests/GuidForm.h"
#include "components/vxmodel/tests/TestElement.h"
#include "shared/platform/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{

struct SUpdate
{
    std::u16string guid;
    LONG type;
    LONG before;
    LONG event;

    bool operator==(const SUpdate&) const = default;
};

std::uint32_t ReverseBits16(std::uint32_t value)
{
    std::uint32_t reversed = 0;
    for (int i = 0; i < 16; ++i)
    {
        reversed = reversed << 1 | ((value >> i) & 1u);
    }
    return reversed;
}

// A client of the model's events that keeps every OnModelUpdate.
class CUpdateSink : public IDispEventSimpleImpl<1, CUpdateSink, &DIID__IModelEvents>
{
public:
    CUpdateSink() = default;
    CUpdateSink(const CUpdateSink&) = delete;
    CUpdateSink& operator=(const CUpdateSink&) = delete;
    ~CUpdateSink() { DispEventUnadvise(); }

    static std::span<const CSinkEntry<CUpdateSink>> SinkMap()
    {
        static constexpr CSinkEntry<CUpdateSink> entries[] = {
            SinkEntry<1, &CUpdateSink::OnModelUpdate>(kDispidOnModelUpdate),
            SinkEntry<1, &CUpdateSink::OnLog>(kDispidOnLog),
        };
        return entries;
    }

    void OnModelUpdate(BSTR guid, LONG type, LONG before, LONG event)
    {
        updates.push_back({guid != nullptr ? guid : u"", type, before, event});
        if (during)
        {
            during();
        }
    }

    void OnLog(BSTR line) { lines.push_back(line != nullptr ? line : u""); }

    std::vector<SUpdate> updates;
    std::vector<std::u16string> lines;
    std::function<void()> during;
};

// A model with full access, a model file with one child storage, and a test element bound to both.
class ModelElementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, CModel::CreateInstance(&m_model));
        ASSERT_EQ(S_OK, m_model->AccessKey(VXAccessConstant()));
        ASSERT_EQ(S_OK, CArchiveModel::CreateInstance(&m_archive));
        CComBSTR path = CComBSTR::FromUtf8(m_folder / "model.scn");
        ASSERT_EQ(S_OK, m_archive->put_FileName(path));
        ASSERT_EQ(S_OK, m_archive->Create(vxFileReadWrite));
        ASSERT_EQ(S_OK, m_archive->get_Root(&m_root));
        CComPtr<IArchiveStorages> storages;
        ASSERT_EQ(S_OK, m_root->get_Storages(&storages));
        ASSERT_GE(storages->get_Add(CComBSTR(u"C1"), &m_storage), S_OK);
        m_element = NewElement();
        ASSERT_EQ(S_OK, m_sink.DispEventAdvise(m_model));
    }

    void TearDown() override
    {
        m_sink.DispEventUnadvise();
        m_element = nullptr;
        m_archive->Close();
    }

    // A new element on the fixture's storage, bound to the fixture's model.
    CComObject<CTestElement>* NewElement()
    {
        CComObject<CTestElement>* element = nullptr;
        EXPECT_EQ(S_OK, CComObject<CTestElement>::CreateInstance(&element));
        m_held.push_back(CComPtr<ITestElement>(element));
        element->put_Element(m_storage);
        element->put_Model(m_model);
        return element;
    }

    // The bytes of one of the storage's streams; empty when it is not there.
    std::string StreamBytes(const OLECHAR* name)
    {
        CComPtr<IArchiveStreams> streams;
        CComPtr<IArchiveStream> stream;
        if (FAILED(m_storage->get_Streams(&streams)) ||
            streams->get_ItemKey(CComBSTR(name), &stream) != S_OK || !stream)
        {
            return {};
        }
        std::string bytes;
        stream->Seek(0);
        char byte = 0;
        while (bytes.size() < 4096 && stream->ReadData(&byte, 1) == S_OK)
        {
            bytes += byte;
        }
        return bytes;
    }

    void PutStreamBytes(const OLECHAR* name, const std::string& bytes)
    {
        CComPtr<IArchiveStreams> streams;
        CComPtr<IArchiveStream> stream;
        ASSERT_EQ(S_OK, m_storage->get_Streams(&streams));
        ASSERT_GE(streams->get_Add(CComBSTR(name), &stream), S_OK);
        ASSERT_EQ(S_OK, stream->put_Size(static_cast<LONG>(bytes.size())));
        ASSERT_EQ(S_OK, stream->Seek(0));
        ASSERT_EQ(S_OK, stream->WriteData(bytes.data(), static_cast<LONG>(bytes.size())));
    }

    LONG Dirty()
    {
        LONG dirty = -1;
        m_model->get_Dirty(&dirty);
        return dirty;
    }

    std::u16string Guid(IModelElement* element)
    {
        CComBSTR guid;
        EXPECT_EQ(S_OK, element->get_GUID(&guid));
        return std::u16string(guid.View());
    }

    CScratchFolder m_folder;
    CComPtr<IModel> m_model;
    CComPtr<IArchiveModel> m_archive;
    CComPtr<IArchiveStorage> m_root;
    CComPtr<IArchiveStorage> m_storage;
    std::vector<CComPtr<ITestElement>> m_held;
    CComObject<CTestElement>* m_element = nullptr;
    CUpdateSink m_sink;
};

TEST_F(ModelElementTest, CreatePropertiesGivesANewSignedIdentity)
{
    EXPECT_EQ(u"", Guid(m_element));
    EXPECT_FALSE(m_element->Record().IsValid());

    ASSERT_EQ(S_OK, m_element->CreateProperties());
    const std::u16string first = Guid(m_element);
    const std::string text(first.begin(), first.end());
    EXPECT_TRUE(IsStoreGuidText(text)) << text;
    EXPECT_TRUE(m_element->Record().IsValid());
    EXPECT_NE(m_element->Record().guid, m_element->Record().updatedGUID);
    EXPECT_EQ(276u, StreamBytes(u"Properties").size());
    EXPECT_EQ(text, StreamBytes(u"Properties").substr(4, 36));
    EXPECT_FALSE(StreamBytes(u"Position").empty());

    ASSERT_EQ(S_OK, m_element->CreateProperties());
    EXPECT_NE(first, Guid(m_element));
}

TEST_F(ModelElementTest, StatePuttersSetOnlyForOneAndAlwaysRewrite)
{
    ASSERT_EQ(S_OK, m_element->CreateProperties());
    using Put = HRESULT (IModelElement::*)(LONG);
    using Get = HRESULT (IModelElement::*)(LONG*);
    const struct
    {
        const char* name;
        Put put;
        Get get;
        LONG value;
        LONG expected;
        std::uint32_t state;
    } cases[] = {
        {"Locked -1", &IModelElement::put_Locked, &IModelElement::get_Locked, -1, 0, 0},
        {"Visible 2", &IModelElement::put_Visible, &IModelElement::get_Visible, 2, 0, 0},
        {"Visible 1", &IModelElement::put_Visible, &IModelElement::get_Visible, 1, 1, 0x0020},
        {"Visible 1 again", &IModelElement::put_Visible, &IModelElement::get_Visible, 1, 1, 0x0020},
        {"Visible 0", &IModelElement::put_Visible, &IModelElement::get_Visible, 0, 0, 0},
        {"Merged 1", &IModelElement::put_Merged, &IModelElement::get_Merged, 1, 1, 0x0800},
        {"Flag16 1", &IModelElement::put_Flag16, &IModelElement::get_Flag16, 1, 1, 0x8800},
        {"Set 1", &IModelElement::put_Set, &IModelElement::get_Set, 1, 1, 0x8801},
    };
    for (const auto& c : cases)
    {
        m_model->UnsetDirty();
        ASSERT_EQ(S_OK, (m_element->*c.put)(c.value)) << c.name;
        LONG flag = -1;
        EXPECT_EQ(S_OK, (m_element->*c.get)(&flag)) << c.name;
        EXPECT_EQ(c.expected, flag) << c.name;
        EXPECT_EQ(c.state, m_element->Record().state) << c.name;
        EXPECT_EQ(1, Dirty()) << c.name;

        // The stream holds the flags: another element reading it sees the same word.
        CComObject<CTestElement>* reader = NewElement();
        ASSERT_EQ(S_OK, reader->ReadProperties()) << c.name;
        EXPECT_EQ(c.state, reader->Record().state) << c.name;
    }
    EXPECT_TRUE(m_sink.updates.empty());
}

TEST_F(ModelElementTest, EachFlagPropertyOwnsItsBit)
{
    ASSERT_EQ(S_OK, m_element->CreateProperties());
    using Put = HRESULT (IModelElement::*)(LONG);
    using Get = HRESULT (IModelElement::*)(LONG*);
    const struct
    {
        Put put;
        Get get;
    } flags[] = {
        {&IModelElement::put_Set, &IModelElement::get_Set},
        {&IModelElement::put_Locked, &IModelElement::get_Locked},
        {&IModelElement::put_Loaded, &IModelElement::get_Loaded},
        {&IModelElement::put_Changed, &IModelElement::get_Changed},
        {&IModelElement::put_Notified, &IModelElement::get_Notified},
        {&IModelElement::put_Visible, &IModelElement::get_Visible},
        {&IModelElement::put_Expanded, &IModelElement::get_Expanded},
        {&IModelElement::put_System, &IModelElement::get_System},
        {&IModelElement::put_Attached, &IModelElement::get_Attached},
        {&IModelElement::put_TTEnabled, &IModelElement::get_TTEnabled},
        {&IModelElement::put_Aligned, &IModelElement::get_Aligned},
        {&IModelElement::put_Merged, &IModelElement::get_Merged},
        {&IModelElement::put_Decimated, &IModelElement::get_Decimated},
        {&IModelElement::put_RFData, &IModelElement::get_RFData},
        {&IModelElement::put_HDScan, &IModelElement::get_HDScan},
        {&IModelElement::put_Flag16, &IModelElement::get_Flag16},
    };
    IModelElement* element = m_element;
    std::uint32_t mask = 1;
    for (const auto& owner : flags)
    {
        SCOPED_TRACE(testing::Message() << "mask " << mask);
        EXPECT_EQ(S_OK, (element->*owner.put)(1));
        EXPECT_EQ(mask, m_element->Record().state);
        std::uint32_t seen = 0;
        for (const auto& reader : flags)
        {
            LONG flag = -1;
            EXPECT_EQ(S_OK, (element->*reader.get)(&flag));
            seen = seen << 1 | static_cast<std::uint32_t>(flag);
        }
        // The getters read the flags from bit 0 on, so the first lands highest.
        EXPECT_EQ(mask, ReverseBits16(seen));
        EXPECT_EQ(S_OK, (element->*owner.put)(0));
        EXPECT_EQ(0u, m_element->Record().state);
        mask <<= 1;
    }
}

TEST_F(ModelElementTest, WithoutTheAccessKeyOnlyReadingAndPlainFlagsPass)
{
    ASSERT_EQ(S_OK, m_element->CreateProperties());
    const CElementProperties before = m_element->Record();
    ASSERT_EQ(S_OK, m_model->AccessKey(VXAccessConstant() + 1));

    EXPECT_EQ(E_NOTIMPL, m_element->put_Attached(1));
    EXPECT_EQ(E_NOTIMPL, m_element->put_Name(CComBSTR(u"S9")));
    EXPECT_EQ(E_NOTIMPL, m_element->CreateProperties());
    EXPECT_EQ(before.guid, m_element->Record().guid);
    EXPECT_EQ(before.state, m_element->Record().state);
    EXPECT_TRUE(m_sink.updates.empty());

    EXPECT_EQ(S_OK, m_element->put_Locked(1));
    EXPECT_EQ(0x0002u, m_element->Record().state);
    EXPECT_EQ(S_OK, m_element->WriteProperties());
    EXPECT_EQ(Guid(m_element), std::u16string(before.guid.begin(), before.guid.end()));
}

TEST_F(ModelElementTest, PutAttachedIsBracketedByUpdateEvents)
{
    ASSERT_EQ(S_OK, m_element->CreateProperties());
    const std::u16string guid = Guid(m_element);
    const LONG type = vxCurve;
    const auto pair = [&](LONG event) {
        return std::vector<SUpdate>{{guid, type, 1, event}, {guid, type, 0, event}};
    };
    const struct
    {
        const char* name;
        std::function<void()> before;
        LONG value;
        std::vector<SUpdate> expected;
    } cases[] = {
        {"attach", [] {}, 1, pair(vxUpdateAttach)},
        {"detach", [] {}, 0, pair(vxUpdateDetach)},
        {"same value again", [] {}, 0, pair(vxUpdateDetach)},
        {"suspended", [&] { m_element->SuspendUpdateEvents(); }, 1, {}},
        {"two suspends, one resume",
         [&]
         {
             m_element->SuspendUpdateEvents();
             m_element->SuspendUpdateEvents();
             m_element->ResumeUpdateEvents();
         },
         1, pair(vxUpdateAttach)},
    };
    for (const auto& c : cases)
    {
        m_element->ResumeUpdateEvents();
        c.before();
        m_sink.updates.clear();
        m_element->Record().vertexCount = 5;
        ASSERT_EQ(S_OK, m_element->put_Attached(c.value)) << c.name;
        EXPECT_EQ(c.expected, m_sink.updates) << c.name;
        EXPECT_EQ(c.value == 1, m_element->Record().GetState(vxStateAttached)) << c.name;
        EXPECT_EQ(CElementProperties::kNotCounted, m_element->Record().vertexCount) << c.name;

        // Curves count nothing: the rewritten stream keeps every count uncounted.
        CComObject<CTestElement>* reader = NewElement();
        reader->ReadProperties();
        EXPECT_EQ(CElementProperties::kNotCounted, reader->Record().vertexCount) << c.name;
        EXPECT_EQ(CElementProperties::kNotCounted, reader->Record().attachedTriangleCount) << c.name;
        EXPECT_EQ(m_element->Record().state, reader->Record().state) << c.name;
    }
}

TEST_F(ModelElementTest, SinksThatLeaveDuringAnUpdateMissOnlyWhatFollows)
{
    ASSERT_EQ(S_OK, m_element->CreateProperties());
    CUpdateSink self;
    CUpdateSink other;
    ASSERT_EQ(S_OK, self.DispEventAdvise(m_model));
    ASSERT_EQ(S_OK, other.DispEventAdvise(m_model));
    self.during = [&]
    {
        self.DispEventUnadvise();
        other.DispEventUnadvise();
    };
    m_sink.updates.clear();
    EXPECT_EQ(S_OK, m_element->put_Attached(1));
    EXPECT_EQ(2u, m_sink.updates.size());
    EXPECT_EQ(1u, self.updates.size());
    EXPECT_TRUE(other.updates.empty());
}

TEST_F(ModelElementTest, AFailedCountStillEndsTheBracketAndLeavesTheStream)
{
    ASSERT_EQ(S_OK, m_element->CreateProperties());
    const std::string stored = StreamBytes(u"Properties");
    m_element->countResult = STG_E_ACCESSDENIED;
    EXPECT_EQ(STG_E_ACCESSDENIED, m_element->put_Attached(1));
    ASSERT_EQ(2u, m_sink.updates.size());
    EXPECT_EQ(1, m_sink.updates[0].before);
    EXPECT_EQ(0, m_sink.updates[1].before);
    EXPECT_TRUE(m_element->Record().GetState(vxStateAttached));
    EXPECT_EQ(stored, StreamBytes(u"Properties"));

    CComPtr<IErrorInfo> info;
    ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
    CComBSTR description;
    info->GetDescription(&description);
    EXPECT_EQ(u"Access denied.", description.View());
}

TEST_F(ModelElementTest, AnExceptionInAChangeEndsItWithEFailAfterItsBracket)
{
    ASSERT_EQ(S_OK, m_element->CreateProperties());
    m_element->countThrows = true;
    m_sink.lines.clear();
    EXPECT_EQ(E_FAIL, m_element->put_Attached(1));
    ASSERT_EQ(2u, m_sink.updates.size());
    EXPECT_EQ(0, m_sink.updates[1].before);
    const std::vector<std::u16string> expected = {u"VXMODEL FAILURE", u"count failed", u"no mesh"};
    EXPECT_EQ(expected, m_sink.lines);
}

TEST_F(ModelElementTest, AnElementWithoutAModelPassesEveryGateAndFiresNothing)
{
    ASSERT_EQ(S_OK, m_model->AccessKey(VXAccessConstant() + 1));
    m_element->put_Model(nullptr);
    m_model->UnsetDirty();
    EXPECT_EQ(S_OK, m_element->CreateProperties());
    EXPECT_EQ(S_OK, m_element->put_Attached(1));
    EXPECT_EQ(S_OK, m_element->put_Name(CComBSTR(u"C2")));
    EXPECT_TRUE(m_sink.updates.empty());
    EXPECT_EQ(0, Dirty());
    EXPECT_EQ(276u, StreamBytes(u"Properties").size());
}

TEST_F(ModelElementTest, PutNameRenamesTheKeyInTheCollectionOfTheElementsKind)
{
    CComObject<CTestFamily>* family = nullptr;
    ASSERT_EQ(S_OK, CComObject<CTestFamily>::CreateInstance(&family));
    CComPtr<IFamily> holdFamily(family);
    const struct
    {
        eVXElementType type;
        HRESULT parentAnswer;
        HRESULT expected;
    } cases[] = {
        {vxFamily, S_OK, S_OK},
        {vxScan, S_OK, S_OK},
        {vxCurve, S_FALSE, S_OK},
        {vxSurface, S_OK, S_OK},
        {vxScan, STG_E_ACCESSDENIED, STG_E_ACCESSDENIED},
    };
    std::u16string name = u"C1";
    for (const auto& c : cases)
    {
        m_element->SetType(c.type);
        m_element->put_Parent(family);
        family->renames.clear();
        family->renameResult = c.parentAnswer;
        m_model->UnsetDirty();
        const std::u16string next = name + u"x";
        EXPECT_EQ(c.expected, m_element->put_Name(CComBSTR(next.c_str()))) << c.type;
        ASSERT_EQ(1u, family->renames.size()) << c.type;
        EXPECT_EQ(c.type, family->renames[0].type);
        EXPECT_EQ(name, family->renames[0].oldKey);
        EXPECT_EQ(next, family->renames[0].newKey);
        EXPECT_EQ(SUCCEEDED(c.expected) ? 1 : 0, Dirty()) << c.type;
        CComBSTR stored;
        ASSERT_EQ(S_OK, m_element->get_Name(&stored));
        EXPECT_EQ(next, stored.View());
        name = next;
    }
    EXPECT_TRUE(m_sink.updates.empty());

    // The root family has no parent: only its storage takes the name.
    m_element->put_Parent(nullptr);
    EXPECT_EQ(S_OK, m_element->put_Name(CComBSTR(u"Root")));
    EXPECT_EQ(1u, family->renames.size());
}

TEST_F(ModelElementTest, ModelLinkHoldsNoReference)
{
    CComObject<CTestElement>* element = nullptr;
    ASSERT_EQ(S_OK, CComObject<CTestElement>::CreateInstance(&element));
    CComPtr<ITestElement> hold(element);
    IModel* model = reinterpret_cast<IModel*>(1);
    ASSERT_EQ(S_OK, element->get_Model(&model));
    EXPECT_EQ(nullptr, model);

    LONG before = 0;
    static_cast<CModel*>(m_model.Get())->get_RefCount(&before);
    element->put_Model(m_model);
    element->put_Model(m_model);
    LONG after = 0;
    static_cast<CModel*>(m_model.Get())->get_RefCount(&after);
    EXPECT_EQ(before, after);
    ASSERT_EQ(S_OK, element->get_Model(&model));
    EXPECT_EQ(m_model.Get(), model);
    static_cast<CModel*>(m_model.Get())->get_RefCount(&after);
    EXPECT_EQ(before + 1, after);
    model->Release();
}

TEST_F(ModelElementTest, NullOutPointersGiveTheStoreErrorWithoutErrorInformation)
{
    SetErrorInfo(0, nullptr);
    const struct
    {
        const char* name;
        std::function<HRESULT()> call;
    } cases[] = {
        {"GUID", [&] { return m_element->get_GUID(nullptr); }},
        {"Name", [&] { return m_element->get_Name(nullptr); }},
        {"Model", [&] { return m_element->get_Model(nullptr); }},
        {"Locked", [&] { return m_element->get_Locked(nullptr); }},
        {"Attached", [&] { return m_element->get_Attached(nullptr); }},
        {"UpdatedGUID", [&] { return m_element->get_UpdatedGUID(1, nullptr); }},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(vxErrorInvalidPointer, c.call()) << c.name;
        CComPtr<IErrorInfo> info;
        EXPECT_EQ(S_FALSE, GetErrorInfo(0, &info)) << c.name;
    }
}

TEST_F(ModelElementTest, ADamagedRecordReadsWithoutFailingButIsNotValid)
{
    ASSERT_EQ(S_OK, m_element->CreateProperties());
    ASSERT_EQ(S_OK, m_element->put_Visible(1));
    const std::string good = StreamBytes(u"Properties");
    const auto changed = [&](std::size_t at)
    {
        std::string bytes = good;
        bytes[at] = static_cast<char>(bytes[at] == 'a' ? 'b' : (bytes[at] ^ 0x01));
        return bytes;
    };
    const struct
    {
        const char* name;
        std::string bytes;
        bool valid;
    } cases[] = {
        {"as written", good, true},
        {"a GUID character", changed(4 + 35), false},
        {"a signature byte", changed(40 + 9), false},
        {"cut short", good.substr(0, 100), false},
        {"17 flags", good.substr(0, 144) + std::string("\x11\0\0\0", 4) + good.substr(148), true},
    };
    for (const auto& c : cases)
    {
        PutStreamBytes(u"Properties", c.bytes);
        CComObject<CTestElement>* reader = NewElement();
        EXPECT_EQ(S_OK, reader->ReadProperties()) << c.name;
        EXPECT_EQ(c.valid, reader->Record().IsValid()) << c.name;
    }
}

TEST_F(ModelElementTest, OnlyAFamilyReadsItsChildMap)
{
    CChildGuidMap map;
    bool added = false;
    map.GetOrAddID("0f8fad5b-d9cb-469f-a165-70867728950e", added);
    CComObject<CTestElement>* writer = NewElement();
    writer->SetType(vxFamily);
    writer->ChildMap() = map;
    ASSERT_EQ(S_OK, writer->WriteDataImpl(u"Guids"));

    const struct
    {
        eVXElementType type;
        std::size_t entries;
    } cases[] = {{vxFamily, 1}, {vxScan, 0}, {vxCurve, 0}, {vxSurface, 0}};
    for (const auto& c : cases)
    {
        CComObject<CTestElement>* reader = NewElement();
        reader->SetType(c.type);
        EXPECT_EQ(S_OK, reader->ReadProperties()) << c.type;
        EXPECT_EQ(c.entries, reader->ChildMap().Entries().size()) << c.type;
    }
}

TEST_F(ModelElementTest, AnInvalidRecordIsRefusedBeforeItsStreamIsTouched)
{
    m_model->UnsetDirty();
    EXPECT_EQ(vxErrorInvalidGUID, m_element->WriteProperties());
    EXPECT_EQ(vxErrorInvalidGUID, m_element->put_Visible(1));
    EXPECT_TRUE(StreamBytes(u"Properties").empty());
    EXPECT_TRUE(StreamBytes(u"Position").empty());
    EXPECT_EQ(0, Dirty());

    ASSERT_EQ(S_OK, m_element->CreateProperties());
    const std::string stored = StreamBytes(u"Properties");
    m_element->Record().signature[3] ^= 0x40;
    m_element->Record().state = 0x00FF;
    EXPECT_EQ(vxErrorInvalidGUID, m_element->WriteProperties());
    EXPECT_EQ(stored, StreamBytes(u"Properties"));
}

TEST_F(ModelElementTest, SetOriginalVersionOnlyLowers)
{
    ASSERT_EQ(S_OK, m_element->CreateProperties());
    const struct
    {
        ULONG major;
        HRESULT expected;
        std::uint32_t stored;
    } cases[] = {{0, S_FALSE, 2}, {3, S_FALSE, 2}, {2, S_OK, 2}, {1, S_OK, 1}, {2, S_FALSE, 1}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.expected, m_element->SetOriginalVersion(c.major)) << c.major;
        CComObject<CTestElement>* reader = NewElement();
        reader->ReadProperties();
        EXPECT_EQ(c.stored, reader->Record().origMajor) << c.major;
    }
}

TEST_F(ModelElementTest, UpdatedGuidRenewsOneOfTheTwoIdentities)
{
    ASSERT_EQ(S_OK, m_element->CreateProperties());
    const std::u16string original = Guid(m_element);
    const std::string updated = m_element->Record().updatedGUID;

    CComBSTR returned;
    ASSERT_EQ(S_OK, m_element->get_UpdatedGUID(0, &returned));
    EXPECT_EQ(original, returned.View());
    EXPECT_NE(updated, m_element->Record().updatedGUID);
    EXPECT_EQ(std::string(original.begin(), original.end()), StreamBytes(u"Properties").substr(4, 36));

    ASSERT_EQ(S_OK, m_element->get_UpdatedGUID(1, &returned));
    EXPECT_NE(original, returned.View());
    EXPECT_EQ(returned.ToUtf8(), StreamBytes(u"Properties").substr(4, 36));
    EXPECT_TRUE(m_element->Record().IsValid());
}

} // namespace
