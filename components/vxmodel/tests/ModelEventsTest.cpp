#include "compat/com/Bstr.h"
#include "compat/com/ComBstr.h"
#include "compat/registry/tests/ScratchRegistry.h"
#include "components/vxmodel/MethodTrace.h"
#include "components/vxmodel/Model.h"
#include "components/vxmodel/VXModelAccess.h"
#include "components/vxmodel/tests/ModelTestSupport.h"

#include <functional>
#include <gtest/gtest.h>

namespace
{
class ModelEventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_scratch = std::make_unique<CScratchRegistry>();
        m_model = MakeModel();
        m_point = EventPoint(m_model);
        m_log = std::make_shared<std::vector<std::string>>();
    }
    void TearDown() override
    {
        for (DWORD cookie = 1; cookie <= 16; ++cookie)
        {
            m_point->Unadvise(cookie);
        }
    }

    // Connects a new recording sink and returns its cookie.
    DWORD Connect(const std::string& name, CRecordingSink** sink = nullptr)
    {
        CRecordingSink* object = nullptr;
        CComPtr<IDispatch> unknown = MakeSink(&object, name, m_log);
        DWORD cookie = 0;
        EXPECT_EQ(S_OK, m_point->Advise(unknown, &cookie));
        if (sink != nullptr)
        {
            *sink = object;
        }
        return cookie;
    }

    void GrantFullAccess() { ASSERT_EQ(S_OK, m_model->AccessKey(kVXAccessConstantDefault)); }

    std::unique_ptr<CScratchRegistry> m_scratch;
    CComPtr<IModel> m_model;
    CComPtr<IConnectionPoint> m_point;
    std::shared_ptr<std::vector<std::string>> m_log;
};

TEST_F(ModelEventsTest, CookiesFollowTheSlotsAndPassesGoInSlotOrder)
{
    GrantFullAccess();
    EXPECT_EQ(0u, ModelObject(m_model)->SlotCount());
    for (DWORD expected = 1; expected <= 5; ++expected)
    {
        EXPECT_EQ(expected, Connect("s" + std::to_string(expected)));
        EXPECT_EQ(expected <= 4 ? 4u : 8u, ModelObject(m_model)->SlotCount());
    }
    ASSERT_EQ(S_OK, m_point->Unadvise(2));
    EXPECT_EQ(2u, Connect("x")); // the lowest free slot is taken first
    ASSERT_EQ(S_OK, m_model->FireAlignmentComplete());
    EXPECT_EQ((std::vector<std::string>{"s1:5", "x:5", "s3:5", "s4:5", "s5:5"}), *m_log);

    // The connections in slot order, as a copy that later changes leave alone.
    CComPtr<IEnumConnections> connections;
    ASSERT_EQ(S_OK, m_point->EnumConnections(&connections));
    for (DWORD expected = 6; expected <= 9; ++expected)
    {
        EXPECT_EQ(expected, Connect("s" + std::to_string(expected)));
    }
    EXPECT_EQ(16u, ModelObject(m_model)->SlotCount());
    std::vector<DWORD> cookies;
    CONNECTDATA data[16];
    ULONG fetched = 0;
    ASSERT_EQ(S_FALSE, connections->Next(16, data, &fetched));
    for (ULONG i = 0; i < fetched; ++i)
    {
        cookies.push_back(data[i].dwCookie);
        data[i].pUnk->Release();
    }
    EXPECT_EQ((std::vector<DWORD>{1, 2, 3, 4, 5}), cookies);
}

TEST_F(ModelEventsTest, UnadviseRefusesCookiesThatNameNoConnection)
{
    DWORD cookie = Connect("a");
    ASSERT_EQ(S_OK, m_point->Unadvise(cookie));
    for (DWORD bad : {DWORD{0}, cookie, DWORD{5}, DWORD{0xFFFFFFFF}})
    {
        EXPECT_EQ(CONNECT_E_NOCONNECTION, m_point->Unadvise(bad)) << bad;
    }
}

TEST_F(ModelEventsTest, AdviseRefusesSinksWithoutTheEventsInterface)
{
    CComPtr<IModel> notASink = MakeModel();
    DWORD cookie = 99;
    EXPECT_EQ(CONNECT_E_CANNOTCONNECT, m_point->Advise(notASink, &cookie));
    EXPECT_EQ(0u, cookie);
    EXPECT_EQ(E_POINTER, m_point->Advise(nullptr, &cookie));
    EXPECT_EQ(0u, ModelObject(m_model)->SlotCount());
    notASink.Release();
    EXPECT_EQ(1u, Connect("a")); // the refused sinks took no slot

    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(S_OK, m_model->QueryInterface(&container));
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(CONNECT_E_NOCONNECTION, container->FindConnectionPoint(IID_IDispatch, &point));
    EXPECT_FALSE(point);
}

struct SFireCase
{
    const char* name;
    std::function<HRESULT(IModel*, BSTR)> fire;
    DISPID dispid;
    std::vector<std::string> arguments;
};

std::vector<SFireCase> GatedFires()
{
    return {
        {"FireModelUpdate",
         [](IModel* m, BSTR text) { return m->FireModelUpdate(text, vxScan, 5, vxUpdateTransform); },
         kDispidOnModelUpdate,
         {"guid", "2", "5", "4"}},
        {"FireProgress",
         [](IModel* m, BSTR text) { return m->FireProgress(text, 0.5f); },
         kDispidOnProgress,
         {"guid", "0.500000"}},
        {"FireAlignmentUpdate",
         [](IModel* m, BSTR) { return m->FireAlignmentUpdate(1, 0.25f, 7); },
         kDispidOnAlignmentUpdate,
         {"1", "0.250000", "7"}},
        {"FireAlignmentComplete",
         [](IModel* m, BSTR) { return m->FireAlignmentComplete(); },
         kDispidOnAlignmentComplete,
         {}},
    };
}

TEST_F(ModelEventsTest, GatedFiresNeedFullAccessWhileFireLogAlwaysFires)
{
    CComBSTR text(u"guid");
    GrantFullAccess();
    for (const SFireCase& c : GatedFires())
    {
        EXPECT_EQ(S_OK, c.fire(m_model, text)) << c.name << " without sinks";
    }
    EXPECT_EQ(S_OK, m_model->FireLog(text));

    CRecordingSink* sink = nullptr;
    Connect("a", &sink);
    for (const SFireCase& c : GatedFires())
    {
        sink->events.clear();
        ASSERT_EQ(S_OK, m_model->AccessKey(0));
        EXPECT_EQ(E_NOTIMPL, c.fire(m_model, text)) << c.name;
        EXPECT_TRUE(sink->events.empty()) << c.name;
        ASSERT_EQ(S_OK, m_model->FireLog(text));
        ASSERT_EQ(1u, sink->events.size());
        EXPECT_EQ(kDispidOnLog, sink->events[0].dispid);

        sink->events.clear();
        GrantFullAccess();
        EXPECT_EQ(S_OK, c.fire(m_model, text)) << c.name;
        ASSERT_EQ(1u, sink->events.size()) << c.name;
        EXPECT_EQ(c.dispid, sink->events[0].dispid) << c.name;
        EXPECT_EQ(c.arguments, sink->events[0].arguments) << c.name;
    }
}

TEST_F(ModelEventsTest, TheFireResultIsWhatTheLastSinkLeftNotAFailure)
{
    GrantFullAccess();
    CRecordingSink* first = nullptr;
    CRecordingSink* second = nullptr;
    Connect("a", &first);
    Connect("b", &second);
    first->answer = 17;
    second->invokeResult = E_UNEXPECTED;
    EXPECT_EQ(17, m_model->FireAlignmentComplete()); // the second wrote nothing
    second->answer = 23;
    EXPECT_EQ(23, m_model->FireAlignmentComplete());
    EXPECT_EQ(4u, m_log->size());
}

TEST_F(ModelEventsTest, ANullGuidReachesTheSinksAsANullText)
{
    GrantFullAccess();
    CRecordingSink* sink = nullptr;
    Connect("a", &sink);
    ASSERT_EQ(S_OK, m_model->FireModelUpdate(nullptr, vxFamily, 1, vxUpdateAdd));
    ASSERT_EQ(1u, sink->events.size());
    EXPECT_EQ((std::vector<std::string>{"null", "1", "1", "0"}), sink->events[0].arguments);
}

TEST_F(ModelEventsTest, TheTraceOfAnUpdateShowsBeforeAsZeroOrOne)
{
    GrantFullAccess();
    CRecordingSink* sink = nullptr;
    Connect("a", &sink);
    ASSERT_EQ(S_OK, m_model->EnableTrace(1, 1));
    CComBSTR guid(u"g");
    ASSERT_EQ(S_OK, m_model->FireModelUpdate(guid, vxScan, 5, vxUpdateTexture));
    ASSERT_EQ(S_OK, m_model->FireAlignmentUpdate(1, 0.5f, 3));
    std::vector<std::string> lines = sink->Lines();
    EXPECT_EQ((std::vector<std::string>{"guid = \"g\"", "type = 2", "before = 0", "event = 6", "done = 1",
                                        "fitness = 0.500000", "generation = 3"}),
              lines);
}

// Sinks that disconnect themselves or others while a pass is running.
struct SUnadviseCase
{
    const char* name;
    int actor; // the sink (0-based slot) whose handler disconnects
    std::vector<int> victims;
    std::vector<std::string> firstPass;
    std::vector<std::string> secondPass;
};

TEST_F(ModelEventsTest, SinksMayDisconnectThemselvesAndOthersDuringAPass)
{
    GrantFullAccess();
    const SUnadviseCase cases[] = {
        {"itself", 1, {1}, {"s0", "s1", "s2"}, {"s0", "s2"}},
        {"a later sink", 0, {2}, {"s0", "s1"}, {"s0", "s1"}},
        {"an earlier sink", 2, {0}, {"s0", "s1", "s2"}, {"s1", "s2"}},
        {"everyone", 0, {0, 1, 2}, {"s0"}, {}},
    };
    for (const SUnadviseCase& c : cases)
    {
        std::vector<std::string> calls;
        std::vector<CRecordingSink*> sinks(3);
        std::vector<DWORD> cookies;
        for (int i = 0; i < 3; ++i)
        {
            cookies.push_back(Connect("s" + std::to_string(i), &sinks[static_cast<std::size_t>(i)]));
        }
        for (int i = 0; i < 3; ++i)
        {
            std::string name = "s" + std::to_string(i);
            sinks[static_cast<std::size_t>(i)]->during = [&, i, name](DISPID)
            {
                calls.push_back(name);
                if (i == c.actor)
                {
                    for (int victim : c.victims)
                    {
                        m_point->Unadvise(cookies[static_cast<std::size_t>(victim)]);
                    }
                    sinks[static_cast<std::size_t>(i)]->during = [&, name](DISPID) { calls.push_back(name); };
                }
            };
        }
        ASSERT_EQ(S_OK, m_model->FireAlignmentComplete()) << c.name;
        EXPECT_EQ(c.firstPass, calls) << c.name;
        calls.clear();
        ASSERT_EQ(S_OK, m_model->FireAlignmentComplete()) << c.name;
        EXPECT_EQ(c.secondPass, calls) << c.name;
        for (DWORD cookie : cookies)
        {
            m_point->Unadvise(cookie);
        }
    }
}

TEST_F(ModelEventsTest, ASinkMayFireAgainFromItsHandler)
{
    GrantFullAccess();
    CRecordingSink* sink = nullptr;
    Connect("a", &sink);
    CComBSTR text(u"nested");
    sink->during = [&](DISPID dispid)
    {
        if (dispid == kDispidOnAlignmentComplete)
        {
            m_model->FireProgress(text, 1.0f);
        }
    };
    ASSERT_EQ(S_OK, m_model->FireAlignmentComplete());
    EXPECT_EQ((std::vector<std::string>{"a:5", "a:2"}), *m_log);
}
} // namespace
