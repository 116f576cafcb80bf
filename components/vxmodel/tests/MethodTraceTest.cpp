#include "components/vxmodel/MethodTrace.h"
#include "compat/com/ComError.h"
#include "components/vxmodel/Model.h"
#include "components/vxmodel/StoreMethod.h"
#include "components/vxmodel/tests/ModelTestSupport.h"
#include "shared/system/Error.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <thread>

namespace
{
// A model with a recording sink connected: the lines it receives are the lines of the whole process.
class MethodTraceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_model = MakeModel();
        m_sinkUnknown = MakeSink(&m_sink);
        ASSERT_EQ(S_OK, EventPoint(m_model)->Advise(m_sinkUnknown, &m_cookie));
    }
    void TearDown() override
    {
        if (m_model)
        {
            EventPoint(m_model)->Unadvise(m_cookie);
        }
    }

    CComPtr<IModel> m_model;
    CComPtr<IDispatch> m_sinkUnknown;
    CRecordingSink* m_sink = nullptr;
    DWORD m_cookie = 0;
};

struct SFormatCase
{
    const OLECHAR* format;
    std::function<std::u16string(const OLECHAR*)> apply;
    const char16_t* expected;
};

TEST(MethodTraceFormat, FormatsOneValueAndLeavesMismatchedConversionsAsText)
{
    const std::u16string text = u"abc";
    const SFormatCase cases[] = {
        {u"ERROR (%d)",
         [](const OLECHAR* f) { return CMethodTrace::Format(f, static_cast<int>(vxErrorInvalidPointer)); },
         u"ERROR (-2147155964)"},
        {u"Set UPI = %f.", [](const OLECHAR* f) { return CMethodTrace::Format(f, 2.5); },
         u"Set UPI = 2.500000."},
        {u"guid = \"%s\"", [&](const OLECHAR* f) { return CMethodTrace::Format(f, text.c_str()); },
         u"guid = \"abc\""},
        {u"guid = \"%s\"",
         [](const OLECHAR* f) { return CMethodTrace::Format(f, static_cast<const OLECHAR*>(nullptr)); },
         u"guid = \"\""},
        {u"Root ptr = {%x}.",
         [](const OLECHAR* f)
         { return CMethodTrace::Format(f, reinterpret_cast<const void*>(0x123456789abULL)); },
         u"Root ptr = {123456789ab}."},
        {u"itype* = {%x}", [](const OLECHAR* f) { return CMethodTrace::Format(f, -1); },
         u"itype* = {ffffffff}"},
        {u"%5d|%-3d|", [](const OLECHAR* f) { return CMethodTrace::Format(f, 7); }, u"    7|%-3d|"},
        {u"name %s", [](const OLECHAR* f) { return CMethodTrace::Format(f, 5); }, u"name %s"},
        {u"count %ld", [](const OLECHAR* f) { return CMethodTrace::Format(f, 5); }, u"count 5"},
        {u"100%% of %d", [](const OLECHAR* f) { return CMethodTrace::Format(f, 3); }, u"100% of 3"},
        {u"trailing %", [](const OLECHAR* f) { return CMethodTrace::Format(f, 3); }, u"trailing %"},
        {u"%.3f|%1000000000d|", [](const OLECHAR* f) { return CMethodTrace::Format(f, 1.0); },
         u"1.000|%1000000000d|"},
        {u"%1000000000d|", [](const OLECHAR* f) { return CMethodTrace::Format(f, 1); }, u"%1000000000d|"},
        {u"%.999f", [](const OLECHAR* f) { return CMethodTrace::Format(f, 1.0); }, u"%.999f"},
        {u"%s \u00e9\U0001F600", [&](const OLECHAR* f) { return CMethodTrace::Format(f, u"\u00fc"); },
         u"\u00fc \u00e9\U0001F600"},
    };
    for (const SFormatCase& c : cases)
    {
        EXPECT_EQ(std::u16string(c.expected), c.apply(c.format))
            << BstrToUtf8(const_cast<OLECHAR*>(c.format));
    }
}

TEST(MethodTraceFormat, CutsLongLinesAt259Characters)
{
    std::u16string longText(300, u'x');
    EXPECT_EQ(CMethodTrace::kLineLength, CMethodTrace::Format(u"%s", longText.c_str()).size());
    // A surrogate pair that would straddle the cut is dropped whole.
    std::u16string pairs = std::u16string(258, u'a') + u"\U0001F600\U0001F600";
    std::u16string cut = CMethodTrace::Format(u"%s", pairs.c_str());
    EXPECT_EQ(258u, cut.size());
}

TEST_F(MethodTraceTest, OnlyLinesAtOrAboveTheThresholdReachTheSink)
{
    CMethodTrace::EnableTrace(1, 2);
    {
        CMethodTrace scope(nullptr, u"scope %d", 1);
        scope.WriteLine(u"step", 1);
        scope.LogResult(u"result = %d", 7, 2);
        scope.LogResult(u"warning %s", u"w", 99);
    }
    EXPECT_EQ((std::vector<std::string>{"result = 7", "warning w"}), m_sink->Lines());
}

TEST_F(MethodTraceTest, EnableTraceSetsTheSwitchOutrightAndKeepsTheThresholdWhenAskedTo)
{
    struct SStep
    {
        LONG bEnable;
        LONG level;
        bool on;
        LONG threshold;
        bool scopeDelivered;
    };
    const SStep steps[] = {
        {1, 0, true, 0, true},   // every scope text reaches the sink
        {0, 5, false, 0, false}, // off; the threshold stays 0
        {1, -1, true, 0, true},  // on again; the threshold still 0
        {1, 2, true, 2, false},
    };
    for (const SStep& step : steps)
    {
        ASSERT_EQ(S_OK, m_model->EnableTrace(step.bEnable, step.level));
        EXPECT_EQ(step.on, CMethodTrace::IsEnabled());
        EXPECT_EQ(step.threshold, CMethodTrace::Threshold());
        std::size_t before = m_sink->Lines().size();
        m_model->SetDirty();
        std::vector<std::string> lines = m_sink->Lines();
        EXPECT_EQ(step.scopeDelivered, lines.size() > before && lines.back() == "CModel::SetDirty")
            << step.bEnable << "," << step.level;
    }
}

TEST_F(MethodTraceTest, SuspensionsNestAndSilenceWhatTheyEnclose)
{
    CMethodTrace::EnableTrace(1, 0);
    {
        CMethodTrace::CSuspension outer;
        {
            CMethodTrace::CSuspension inner;
            CMethodTrace line(nullptr, u"silenced");
        }
        CMethodTrace line(nullptr, u"still silenced");
    }
    CMethodTrace line(nullptr, u"heard");
    EXPECT_EQ((std::vector<std::string>{"heard"}), m_sink->Lines());
}

TEST_F(MethodTraceTest, APointerCheckWritesExactlyThreeLines)
{
    ASSERT_EQ(vxErrorInvalidPointer, m_model->get_Dirty(nullptr));
    ASSERT_EQ(vxErrorInvalidPointer, m_model->get_UnitsPerInch(nullptr));
    EXPECT_EQ((std::vector<std::string>{"CModel::get_Dirty (pbDirty)", "ERROR (-2147155964)",
                                        "Invalid pointer.", "CModel::get_UnitsPerInch (pUPI)",
                                        "ERROR (-2147155964)", "Invalid pointer."}),
              m_sink->Lines());
}

int g_errorsDeleted = 0;

class CCountedError : public CError
{
public:
    CCountedError(CError* inner, const char* message) : CError(inner, message) {}
    ~CCountedError() override { ++g_errorsDeleted; }
};

struct SHandlerCase
{
    const char* name;
    std::function<void()> raise;
    bool guardedAllocation;
    HRESULT expected;
    std::vector<std::string> lines;
};

TEST_F(MethodTraceTest, ExceptionsNeverLeaveAMethodAndAreTracedByKind)
{
    const SHandlerCase cases[] = {
        {"CError chain",
         [] {
             throw new CCountedError(new CCountedError(new CCountedError(nullptr, "inner"), "middle"),
                                     "outer");
         },
         false,
         E_FAIL,
         {"VXMODEL FAILURE", "outer", "middle", "inner"}},
        {"COM error",
         [] { throw _com_error(E_OUTOFMEMORY); },
         false,
         E_FAIL,
         {"VXMODEL FAILURE", _com_error(E_OUTOFMEMORY).ErrorMessage()}},
        {"anything else", [] { throw 5; }, false, E_FAIL, {"VXMODEL FAILURE", "Unknown error"}},
        {"allocation",
         [] { throw std::bad_alloc(); },
         true,
         vxErrorOutOfMemory,
         {"VXMODEL FAILURE", "Unknown error"}},
        {"allocation, CError",
         [] { throw new CCountedError(nullptr, "no room"); },
         true,
         vxErrorOutOfMemory,
         {"VXMODEL FAILURE", "no room"}},
    };
    for (const SHandlerCase& c : cases)
    {
        m_sink->events.clear();
        g_errorsDeleted = 0;
        HRESULT hr = c.guardedAllocation ? CStoreMethod::Allocate(c.raise)
                                         : CStoreMethod::Run(
                                               [&]() -> HRESULT
                                               {
                                                   c.raise();
                                                   return S_OK;
                                               });
        EXPECT_EQ(c.expected, hr) << c.name;
        EXPECT_EQ(c.lines, m_sink->Lines()) << c.name;
    }
    EXPECT_EQ(1, g_errorsDeleted); // the last CError case; the chain case is checked below
    g_errorsDeleted = 0;
    CStoreMethod::Run([]() -> HRESULT { throw new CCountedError(new CCountedError(nullptr, "b"), "a"); });
    EXPECT_EQ(2, g_errorsDeleted);
}

TEST_F(MethodTraceTest, AFailingCallIsTracedAndTranslated)
{
    EXPECT_EQ(STG_E_FILENOTFOUND, CStoreMethod::Fail(*ModelObject(m_model), STG_E_FILENOTFOUND));
    EXPECT_EQ(vxErrorIndexOutOfRange, CStoreMethod::Fail(vxErrorIndexOutOfRange));
    EXPECT_EQ((std::vector<std::string>{"ERROR (-2147287038)", "ERROR (-2147155950)"}), m_sink->Lines());
}

// The trace sink across the life of several models. The sink is the most recently constructed model
// still alive; destroying any other model changes neither the sink nor the switch.
struct SSinkCase
{
    const char* name;
    int models;
    std::vector<int> destroyed; // in this order
    int sink;                   // index of the expected sink, -1 for none
    bool on;
};

TEST(MethodTraceSink, TheSinkIsTheNewestLiveModel)
{
    const SSinkCase cases[] = {
        {"one model", 1, {}, 0, true},
        {"second model is the sink", 2, {}, 1, true},
        {"destroying the newest hands the sink back", 2, {1}, 0, true},
        {"destroying an older one changes nothing", 3, {0}, 2, true},
        {"middle then newest", 3, {1, 2}, 0, true},
        {"all gone", 2, {1, 0}, -1, false},
    };
    for (const SSinkCase& c : cases)
    {
        std::vector<CComPtr<IModel>> models;
        for (int i = 0; i < c.models; ++i)
        {
            models.push_back(MakeModel());
        }
        CMethodTrace::EnableTrace(1, 0); // the client's own choice
        for (int index : c.destroyed)
        {
            models[static_cast<std::size_t>(index)].Release();
        }
        IModel* expected = c.sink < 0 ? nullptr : models[static_cast<std::size_t>(c.sink)].Get();
        EXPECT_EQ(expected, CMethodTrace::Sink()) << c.name;
        EXPECT_EQ(c.on, CMethodTrace::IsEnabled()) << c.name;
        if (c.on)
        {
            EXPECT_EQ(0, CMethodTrace::Threshold()) << c.name;
        }
    }
}

TEST_F(MethodTraceTest, LinesStillReachTheFirstModelAfterAPrivateModelCameAndWent)
{
    {
        CComPtr<IModel> checkpoint = MakeModel(); // as a save makes one
    }
    ASSERT_EQ(S_OK, m_model->put_UnitsPerInch(2.0f));
    EXPECT_EQ((std::vector<std::string>{"Set UPI = 2.000000."}), m_sink->Lines());
}
} // namespace

namespace
{
TEST_F(MethodTraceTest, LinesFromManyThreadsWhileModelsComeAndGo)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
    {
        writers.emplace_back(
            [&]
            {
                while (!stop)
                {
                    CMethodTrace line(u"ERROR (%d)", 1);
                }
            });
    }
    for (int i = 0; i < 300; ++i)
    {
        CComPtr<IModel> passing = MakeModel();
        if (i % 3 == 0)
        {
            m_model->EnableTrace(1, 2);
        }
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m_sink->Lines().empty() && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::yield();
    }
    stop = true;
    for (std::thread& writer : writers)
    {
        writer.join();
    }
    EXPECT_EQ(m_model.Get(), CMethodTrace::Sink());
    EXPECT_FALSE(m_sink->Lines().empty());
}
} // namespace
