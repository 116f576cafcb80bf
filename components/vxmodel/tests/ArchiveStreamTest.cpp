// Typed values and texts in the model file's streams: the byte layout, reads that run past the end,
// and stored text counts that a damaged file makes up.

#include "components/vxmodel/tests/ArchiveTestSupport.h"

#include <functional>

namespace
{
using namespace archivetest;

class ArchiveStreamTest : public CArchiveTest
{
protected:
    void SetUp() override
    {
        CArchiveTest::SetUp();
        m_archive = CreateArchive("streams.scn", m_root);
        ASSERT_TRUE(m_root);
    }

    CComPtr<IArchiveStream> NewStream(const Bytes& bytes = {})
    {
        const std::u16string key = u"s" + U16(std::to_string(++m_streams));
        return AddStream(*m_root, key.c_str(), bytes);
    }

    CComPtr<IArchiveModel> m_archive;
    CComPtr<IArchiveStorage> m_root;
    int m_streams = 0;
};

TEST_F(ArchiveStreamTest, ValuesAndTextsAreStoredLittleEndianWithoutGaps)
{
    struct SCase
    {
        const char* what;
        std::function<HRESULT(IArchiveStream&)> write;
        Bytes bytes;
    };
    const CComBSTR abc(u"abc");
    const CComBSTR withNul(u"ab\0cd", 5);
    const CComBSTR empty(u"");
    const BSTR abcText = abc;
    const BSTR withNulText = withNul;
    const BSTR emptyText = empty;
    const SHORT shorts[] = {1, -2};
    const LONG longs[] = {1, -1};
    const FLOAT floats[] = {1.0f};
    const DOUBLE doubles[] = {1.0, -2.0};
    const SCase cases[] = {
        {"text",
         [&](IArchiveStream& s) { return s.put_BSTR(&abcText); },
         {0x06, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0}},
        {"empty text", [&](IArchiveStream& s) { return s.put_BSTR(&emptyText); }, {0, 0, 0, 0}},
        {"missing text", [&](IArchiveStream& s) { return s.put_BSTR(nullptr); }, {0, 0, 0, 0}},
        {"null BSTR",
         [&](IArchiveStream& s)
         {
             const BSTR none = nullptr;
             return s.put_BSTR(&none);
         },
         {0, 0, 0, 0}},
        {"text up to its NUL",
         [&](IArchiveStream& s) { return s.put_BSTR(&withNulText); },
         {0x04, 0, 0, 0, 'a', 0, 'b', 0}},
        {"shorts", [&](IArchiveStream& s) { return s.put_Short(2, shorts); }, {0x01, 0, 0xFE, 0xFF}},
        {"longs",
         [&](IArchiveStream& s) { return s.put_Long(2, longs); },
         {0x01, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"float", [&](IArchiveStream& s) { return s.put_Float(1, floats); }, {0, 0, 0x80, 0x3F}},
        {"doubles",
         [&](IArchiveStream& s) { return s.put_Double(2, doubles); },
         {0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0xC0}},
        {"no values", [&](IArchiveStream& s) { return s.put_Long(0, nullptr); }, {}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CComPtr<IArchiveStream> stream = NewStream();
        ASSERT_TRUE(stream);
        EXPECT_EQ(c.write(*stream), S_OK);
        EXPECT_EQ(StreamBytes(*stream), c.bytes);
        EXPECT_EQ(PositionOf(*stream), c.bytes.size());
    }
}

TEST_F(ArchiveStreamTest, TextsReadBackAndMoveThePositionPastThem)
{
    CComPtr<IArchiveStream> stream = NewStream();
    const CComBSTR abc(u"abc");
    const BSTR abcText = abc;
    const LONG after = 77;
    ASSERT_EQ(stream->put_BSTR(&abcText), S_OK);
    ASSERT_EQ(stream->put_BSTR(nullptr), S_OK);
    ASSERT_EQ(stream->put_Long(1, &after), S_OK);
    ASSERT_EQ(stream->Seek(0), S_OK);

    CComBSTR text;
    EXPECT_EQ(stream->get_BSTR(&text), S_OK);
    EXPECT_EQ(std::u16string(text), u"abc");
    EXPECT_EQ(PositionOf(*stream), 10u);
    text = CComBSTR();
    EXPECT_EQ(stream->get_BSTR(&text), S_OK);
    EXPECT_EQ(SysStringLen(text), 0u);

    // Without an out-pointer the text is still read, and the value after it comes next.
    ASSERT_EQ(stream->Seek(0), S_OK);
    EXPECT_EQ(stream->get_BSTR(nullptr), E_POINTER);
    EXPECT_EQ(TakeErrorDescription(), std::nullopt);
    EXPECT_EQ(PositionOf(*stream), 10u);
}

TEST_F(ArchiveStreamTest, ReadsThatRunPastTheEndKeepWhatArrived)
{
    const Bytes eight = {5, 0, 0, 0, 6, 0, 0, 0};
    CComPtr<IArchiveStream> stream = NewStream(eight);
    LONG values[3] = {-1, -1, -1};
    EXPECT_EQ(stream->get_Long(3, values), vxErrorStreamReadError);
    EXPECT_EQ(values[0], 5);
    EXPECT_EQ(values[1], 6);
    EXPECT_EQ(values[2], -1);
    EXPECT_EQ(TakeErrorDescription(), std::nullopt);
    EXPECT_EQ(PositionOf(*stream), 8u);
    EXPECT_EQ(stream->ReadData(values, 0), S_OK);
}

TEST_F(ArchiveStreamTest, CountsOutsideTheirRangeAreRefused)
{
    CComPtr<IArchiveStream> stream = NewStream({1, 2, 3, 4});
    LONG value = 0;
    DOUBLE dummy = 0;
    struct SCase
    {
        const char* what;
        std::function<HRESULT()> call;
        HRESULT result;
        const char* description;
    };
    const SCase cases[] = {
        {"negative byte count", [&] { return stream->ReadData(&value, -1); }, E_INVALIDARG,
         "Invalid argument."},
        {"negative write", [&] { return stream->WriteData(&value, -4); }, E_INVALIDARG, "Invalid argument."},
        {"negative value count", [&] { return stream->get_Long(-1, &value); }, E_INVALIDARG,
         "Invalid argument."},
        {"values past 2 GB", [&] { return stream->get_Double(0x10000000, &dummy); }, E_INVALIDARG,
         "Invalid argument."},
        {"no buffer", [&] { return stream->ReadData(nullptr, 4); }, E_POINTER, "Invalid pointer."},
        {"negative size", [&] { return stream->put_Size(-1); }, STG_E_INVALIDPARAMETER, nullptr},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearErrorInfo();
        EXPECT_EQ(c.call(), c.result);
        const std::optional<std::string> description = TakeErrorDescription();
        EXPECT_EQ(description.value_or("(none)"), c.description != nullptr ? c.description : "(none)");
        EXPECT_EQ(PositionOf(*stream), 0u);
    }
    EXPECT_EQ(StreamBytes(*stream), (Bytes{1, 2, 3, 4}));
}

// A damaged file's text counts are checked against what the stream holds before anything is taken
// for them: in a child whose address space has 64 MB to spare, a count near 2 GB still ends in a read
// error, not in an allocation.
TEST_F(ArchiveStreamTest, StoredTextCountsFromADamagedFileAllocateNothingBeyondTheStream)
{
    struct SCase
    {
        const char* what;
        Bytes bytes;
        HRESULT result;
        std::u16string text;
        ULONGLONG position; // after the read
    };
    // A count past the end reads to the end, as a short read does; a count that cannot be one stops
    // right after it.
    const SCase cases[] = {
        {"count near 2 GB", {0xFE, 0xFF, 0xFF, 0x7F, 'a', 0}, vxErrorStreamReadError, u"", 6},
        {"count past the end", {0x06, 0, 0, 0, 'a', 0, 'b', 0}, vxErrorStreamReadError, u"", 8},
        {"negative count", {0xFE, 0xFF, 0xFF, 0xFF, 'a', 0}, vxErrorStreamReadError, u"", 4},
        {"odd count", {0x03, 0, 0, 0, 'a', 0, 'b', 0}, vxErrorStreamReadError, u"", 4},
        {"count cut short", {0x02, 0}, vxErrorStreamReadError, u"", 2},
        {"text with a NUL", {0x06, 0, 0, 0, 'a', 0, 0, 0, 'b', 0}, S_OK, u"a", 10},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CComPtr<IArchiveStream> stream = NewStream(c.bytes);
        const int exit =
            RunWithAddressSpaceCap(64u << 20,
                                   [&]
                                   {
                                       CComBSTR text;
                                       const HRESULT hr = stream->get_BSTR(&text);
                                       const std::u16string got(text ? static_cast<BSTR>(text) : u"");
                                       return hr == c.result && got == c.text ? 0 : 1;
                                   });
        EXPECT_EQ(exit, 0);
        CComBSTR text;
        EXPECT_EQ(stream->get_BSTR(&text), c.result);
        EXPECT_EQ(PositionOf(*stream), c.position);
    }
}
} // namespace
