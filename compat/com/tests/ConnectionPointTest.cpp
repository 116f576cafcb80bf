#include "compat/com/ComCoClass.h"
#include "compat/com/ConnectionPointContainerImpl.h"
#include "compat/com/ConnectionPointImpl.h"
#include "compat/com/DispEventSimpleImpl.h"
#include "compat/com/DispatchImpl.h"
#include "compat/com/tests/ComTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
class ORVELLE_API ILocalSink : public IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("5C1D0E2F-3A4B-4C5D-8E6F-7A8B9C0D1E01");
    virtual HRESULT OnValue(LONG value) = 0;

protected:
    ~ILocalSink() = default;
};

inline constexpr IID DIID_LocalEvents = MakeGuid("5C1D0E2F-3A4B-4C5D-8E6F-7A8B9C0D1E02");
inline constexpr CLSID CLSID_LocalSource = MakeGuid("5C1D0E2F-3A4B-4C5D-8E6F-7A8B9C0D1E03");

class ORVELLE_API ISource : public IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("5C1D0E2F-3A4B-4C5D-8E6F-7A8B9C0D1E04");

protected:
    ~ISource() = default;
};

class CSource : public CComObjectRoot,
                public CComCoClass<CSource, &CLSID_LocalSource>,
                public ISource,
                public IConnectionPointContainerImpl<CSource>,
                public IConnectionPointImpl<CSource, &ILocalSink::Iid>,
                public IConnectionPointImpl<CSource, &DIID_LocalEvents>
{
public:
    using ComMap = CComMap<ComEntry<ISource>, ComEntry<IConnectionPointContainer>>;
    using ConnectionPoints = CConnectionPointMap<IConnectionPointImpl<CSource, &ILocalSink::Iid>,
                                                 IConnectionPointImpl<CSource, &DIID_LocalEvents>>;
    using TValuePoint = IConnectionPointImpl<CSource, &ILocalSink::Iid>;
    using TEventPoint = IConnectionPointImpl<CSource, &DIID_LocalEvents>;
};

// A vtable sink that records which sink got which value.
class CValueSink : public CComObjectRoot, public ILocalSink
{
public:
    using ComMap = CComMap<ComEntry<ILocalSink>>;

    HRESULT OnValue(LONG value) override
    {
        log->push_back(name + ":" + std::to_string(value));
        if (unadviseSelf)
        {
            point->Unadvise(cookie);
        }
        return S_OK;
    }

    std::string name;
    std::vector<std::string>* log = nullptr;
    bool unadviseSelf = false;
    IConnectionPoint* point = nullptr;
    DWORD cookie = 0;
};

CComPtr<ILocalSink> MakeSink(const std::string& name, std::vector<std::string>& log)
{
    CComObject<CValueSink>* sink = nullptr;
    EXPECT_EQ(S_OK, CComObject<CValueSink>::CreateInstance(&sink));
    sink->name = name;
    sink->log = &log;
    return CComPtr<ILocalSink>(sink);
}

// A dispatch sink through a sink table, not reference counted.
class CEventSink : public IDispEventSimpleImpl<7, CEventSink, &DIID_LocalEvents>
{
public:
    ~CEventSink() { DispEventUnadvise(); }

    static std::span<const CSinkEntry<CEventSink>> SinkMap()
    {
        static constexpr CSinkEntry<CEventSink> entries[] = {
            SinkEntry<7, &CEventSink::OnText>(1),
            SinkEntry<7, &CEventSink::OnAnswer>(2),
        };
        return entries;
    }

    HRESULT OnText(BSTR text, LONG number, float ratio)
    {
        texts.push_back(text);
        seen.push_back(BstrToUtf8(text) + "/" + std::to_string(number) + "/" + std::to_string(ratio));
        if (text != nullptr)
        {
            text[0] = u'#'; // each sink gets its own copy: this must not reach the next
        }
        return S_OK;
    }
    LONG OnAnswer() { return answer; }

    std::vector<BSTR> texts;
    std::vector<std::string> seen;
    LONG answer = 0;
};

class ComConnectionPointTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, CSource::CreateInstance(&m_source));
        CComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(S_OK, m_source.QueryInterface(&container));
        ASSERT_EQ(S_OK, container->FindConnectionPoint(ILocalSink::Iid, &m_values));
        ASSERT_EQ(S_OK, container->FindConnectionPoint(DIID_LocalEvents, &m_events));
    }

    CSource* Source() { return static_cast<CSource*>(m_source.Get()); }

    void FireValue(LONG value)
    {
        Source()->TValuePoint::ForEachSink<ILocalSink>([value](ILocalSink* sink) { sink->OnValue(value); });
    }

    CComPtr<ISource> m_source;
    CComPtr<IConnectionPoint> m_values;
    CComPtr<IConnectionPoint> m_events;
    std::vector<std::string> m_log;
};

LONG RefCountOf(IUnknown* object)
{
    object->AddRef();
    return static_cast<LONG>(object->Release());
}
} // namespace

TEST_F(ComConnectionPointTest, CookiesFollowSlotsAndTheArrayGrows)
{
    std::vector<CComPtr<ILocalSink>> sinks;
    std::vector<DWORD> cookies;
    for (int i = 0; i < 5; ++i)
    {
        sinks.push_back(MakeSink("s" + std::to_string(i + 1), m_log));
        DWORD cookie = 0;
        ASSERT_EQ(S_OK, m_values->Advise(sinks.back(), &cookie));
        cookies.push_back(cookie);
        EXPECT_EQ(i < 4 ? 4u : 8u, Source()->TValuePoint::SlotCount());
    }
    EXPECT_EQ((std::vector<DWORD>{1, 2, 3, 4, 5}), cookies);

    ASSERT_EQ(S_OK, m_values->Unadvise(2));
    CComPtr<ILocalSink> late = MakeSink("late", m_log);
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, m_values->Advise(late, &cookie));
    EXPECT_EQ(2u, cookie) << "the lowest free slot is taken first";

    FireValue(9);
    EXPECT_EQ((std::vector<std::string>{"s1:9", "late:9", "s3:9", "s4:9", "s5:9"}), m_log)
        << "sinks are called in slot order, not in connection order";
    EXPECT_EQ(8u, Source()->TValuePoint::SlotCount()) << "the array never shrinks";

    CComPtr<IEnumConnections> connections;
    ASSERT_EQ(S_OK, m_values->EnumConnections(&connections));
    for (DWORD c = 1; c <= 5; ++c)
    {
        ASSERT_EQ(S_OK, m_values->Unadvise(c));
    }
    CONNECTDATA data[8]{};
    ULONG fetched = 0;
    EXPECT_EQ(S_FALSE, connections->Next(8, data, &fetched));
    EXPECT_EQ(5u, fetched) << "the enumerator keeps its snapshot";
    for (ULONG i = 0; i < fetched; ++i)
    {
        EXPECT_EQ(i + 1, data[i].dwCookie);
        data[i].pUnk->Release();
    }
}

TEST_F(ComConnectionPointTest, RefusesBadConnectionsWithoutChangingTheList)
{
    CComPtr<ICounted> stranger = MakeCounted();
    DWORD cookie = 99;
    EXPECT_EQ(CONNECT_E_CANNOTCONNECT, m_values->Advise(stranger, &cookie));
    EXPECT_EQ(0u, cookie);
    EXPECT_EQ(E_POINTER, m_values->Advise(nullptr, &cookie));
    EXPECT_EQ(E_POINTER, m_values->Advise(stranger, nullptr));
    EXPECT_EQ(0u, Source()->TValuePoint::SlotCount());

    EXPECT_EQ(CONNECT_E_NOCONNECTION, m_values->Unadvise(0));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, m_values->Unadvise(1));
    CComPtr<ILocalSink> sink = MakeSink("a", m_log);
    ASSERT_EQ(S_OK, m_values->Advise(sink, &cookie));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, m_values->Unadvise(5)) << "an empty slot";
    EXPECT_EQ(CONNECT_E_NOCONNECTION, m_values->Unadvise(9)) << "beyond the array";
    EXPECT_EQ(S_OK, m_values->Unadvise(cookie));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, m_values->Unadvise(cookie)) << "twice";

    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(S_OK, m_source.QueryInterface(&container));
    IConnectionPoint* point = reinterpret_cast<IConnectionPoint*>(1);
    EXPECT_EQ(CONNECT_E_NOCONNECTION, container->FindConnectionPoint(IDispatch::Iid, &point));
    EXPECT_EQ(nullptr, point);
    EXPECT_EQ(E_POINTER, container->FindConnectionPoint(ILocalSink::Iid, nullptr));
}

TEST_F(ComConnectionPointTest, PointSharesTheObjectsCountAndIdentity)
{
    LONG before = RefCountOf(m_source);
    CComPtr<IConnectionPoint> again = m_values;
    EXPECT_EQ(before + 1, RefCountOf(m_source));

    CComPtr<IUnknown> pointUnknown;
    ASSERT_EQ(S_OK, m_values.QueryInterface(&pointUnknown));
    EXPECT_EQ(static_cast<IUnknown*>(m_values.Get()), pointUnknown.Get())
        << "the point answers IUnknown itself";
    CComPtr<ISource> notThere;
    EXPECT_EQ(E_NOINTERFACE, m_values.QueryInterface(&notThere));

    IID iid{};
    EXPECT_EQ(S_OK, m_values->GetConnectionInterface(&iid));
    EXPECT_EQ(ILocalSink::Iid, iid);
    CComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(S_OK, m_values->GetConnectionPointContainer(&container));
    CComPtr<ISource> back;
    EXPECT_EQ(S_OK, container.QueryInterface(&back));
    EXPECT_EQ(m_source.Get(), back.Get());

    CComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(S_OK, container->EnumConnectionPoints(&points));
    IConnectionPoint* listed[3]{};
    ULONG fetched = 0;
    EXPECT_EQ(S_FALSE, points->Next(3, listed, &fetched));
    ASSERT_EQ(2u, fetched);
    EXPECT_EQ(m_values.Get(), listed[0]);
    EXPECT_EQ(m_events.Get(), listed[1]);
    listed[0]->Release();
    listed[1]->Release();
}

TEST_F(ComConnectionPointTest, SinksMayUnadviseThemselvesDuringAPass)
{
    CComPtr<ILocalSink> first = MakeSink("first", m_log);
    CComPtr<ILocalSink> quitter = MakeSink("quitter", m_log);
    CComPtr<ILocalSink> last = MakeSink("last", m_log);
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, m_values->Advise(first, &cookie));
    ASSERT_EQ(S_OK, m_values->Advise(quitter, &cookie));
    auto* quitting = static_cast<CValueSink*>(static_cast<ILocalSink*>(quitter));
    quitting->unadviseSelf = true;
    quitting->point = m_values;
    quitting->cookie = cookie;
    ASSERT_EQ(S_OK, m_values->Advise(last, &cookie));

    FireValue(1);
    FireValue(2);
    EXPECT_EQ((std::vector<std::string>{"first:1", "quitter:1", "last:1", "first:2", "last:2"}), m_log);
}

TEST_F(ComConnectionPointTest, SinksGoWithTheSourceWithoutAnyEvent)
{
    CComPtr<ILocalSink> sink = MakeSink("kept", m_log);
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, m_values->Advise(sink, &cookie));
    EXPECT_EQ(2, RefCountOf(sink));
    m_values.Release();
    m_events.Release();
    m_source.Release();
    EXPECT_EQ(1, RefCountOf(sink));
    EXPECT_TRUE(m_log.empty());
}

TEST_F(ComConnectionPointTest, DispatchEventsPassReversedArgumentsAndFreshTexts)
{
    CEventSink one;
    CEventSink two;
    ASSERT_EQ(S_OK, one.DispEventAdvise(m_source));
    ASSERT_EQ(S_OK, two.DispEventAdvise(m_source));
    EXPECT_EQ(1u, one.EventCookie());
    EXPECT_EQ(2u, two.EventCookie());

    BSTR text = SysAllocString(u"scan");
    EXPECT_EQ(0, Source()->TEventPoint::FireDispatch(1, text, std::int32_t{5}, 0.5f));
    EXPECT_EQ(std::vector<std::string>{"scan/5/0.500000"}, one.seen);
    EXPECT_EQ(std::vector<std::string>{"scan/5/0.500000"}, two.seen);
    EXPECT_EQ("scan", BstrToUtf8(text)) << "the caller's text is never handed out";
    EXPECT_NE(one.texts[0], text);
    SysFreeString(text);

    Source()->TEventPoint::FireDispatch(1, static_cast<BSTR>(nullptr), std::int32_t{0}, 0.0f);
    EXPECT_EQ(nullptr, one.texts[1]) << "a null text arrives null";

    // The result is what the last sink that wrote one left in it.
    one.answer = 5;
    two.answer = 7;
    EXPECT_EQ(7, Source()->TEventPoint::FireDispatch(2));
    ASSERT_EQ(S_OK, two.DispEventUnadvise());
    EXPECT_EQ(5, Source()->TEventPoint::FireDispatch(2));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, two.DispEventUnadvise());
}
