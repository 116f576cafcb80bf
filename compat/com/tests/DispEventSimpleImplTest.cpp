#include "compat/com/DispEventSimpleImpl.h"

#include "compat/com/ComCoClass.h"
#include "compat/com/ConnectionPointContainerImpl.h"
#include "compat/com/ConnectionPointImpl.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace
{
inline constexpr IID DIID_TickEvents = MakeGuid("8A41C6D2-7E35-4B09-9F1A-3C5D7E9B0A01");
inline constexpr CLSID CLSID_Ticker = MakeGuid("8A41C6D2-7E35-4B09-9F1A-3C5D7E9B0A02");
constexpr DISPID DISPID_Tick = 1;

class ORVELLE_API ITicker : public IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("8A41C6D2-7E35-4B09-9F1A-3C5D7E9B0A03");

protected:
    ~ITicker() = default;
};

// A source of Tick(n) events.
class CTicker : public CComObjectRoot,
                public CComCoClass<CTicker, &CLSID_Ticker>,
                public ITicker,
                public IConnectionPointContainerImpl<CTicker>,
                public IConnectionPointImpl<CTicker, &DIID_TickEvents>
{
public:
    using ComMap = CComMap<ComEntry<ITicker>, ComEntry<IConnectionPointContainer>>;
    using ConnectionPoints = CConnectionPointMap<IConnectionPointImpl<CTicker, &DIID_TickEvents>>;

    void Tick(LONG n) { FireDispatch(DISPID_Tick, n); }
};

// What the test learns about an owner, kept outside the owner so that it
// can be read once the owner is gone.
struct SWatch
{
    std::atomic<bool> entered{false};
    std::atomic<bool> membersGone{false};
    std::atomic<int> callsAfterMembersGone{0};
    std::atomic<LONG> lastTick{0};
};

// The owner's last member, so the first one destroyed: its destructor marks
// the moment the owner's members begin to go.
class CMembersGone
{
public:
    explicit CMembersGone(SWatch& watch) : m_watch(watch) {}
    CMembersGone(const CMembersGone&) = delete;
    CMembersGone& operator=(const CMembersGone&) = delete;
    ~CMembersGone() { m_watch.membersGone = true; }

private:
    SWatch& m_watch;
};

// An owner whose handler uses its members and takes a while, as a real one
// that updates a view would.
class CTickOwner : public IDispEventSimpleImpl<1, CTickOwner, &DIID_TickEvents>
{
public:
    explicit CTickOwner(SWatch& watch) : m_watch(watch), m_membersGone(watch) {}
    CTickOwner(const CTickOwner&) = delete;
    CTickOwner& operator=(const CTickOwner&) = delete;
    ~CTickOwner() { DispEventUnadvise(); }

    static std::span<const CSinkEntry<CTickOwner>> SinkMap()
    {
        static constexpr CSinkEntry<CTickOwner> entries[] = {
            SinkEntry<1, &CTickOwner::OnTick>(DISPID_Tick),
        };
        return entries;
    }

    void OnTick(LONG n)
    {
        m_ticks.push_back(n);
        m_watch.entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (m_watch.membersGone)
        {
            ++m_watch.callsAfterMembersGone;
        }
        // Reads the vector's buffer: freed memory if the owner's members are
        // already gone (AddressSanitizer reports it).
        m_watch.lastTick = m_ticks.back();
    }

private:
    SWatch& m_watch;
    std::vector<LONG> m_ticks;
    CMembersGone m_membersGone;
};

// An owner that forgets to unadvise.
class CForgetfulOwner : public IDispEventSimpleImpl<2, CForgetfulOwner, &DIID_TickEvents>
{
public:
    static std::span<const CSinkEntry<CForgetfulOwner>> SinkMap() { return {}; }
};

// An owner that disconnects from inside its own handler.
class CQuittingOwner : public IDispEventSimpleImpl<3, CQuittingOwner, &DIID_TickEvents>
{
public:
    ~CQuittingOwner() { DispEventUnadvise(); }

    static std::span<const CSinkEntry<CQuittingOwner>> SinkMap()
    {
        static constexpr CSinkEntry<CQuittingOwner> entries[] = {
            SinkEntry<3, &CQuittingOwner::OnTick>(DISPID_Tick),
        };
        return entries;
    }

    void OnTick(LONG n)
    {
        ticks.push_back(n);
        unadviseResult = DispEventUnadvise();
    }

    std::vector<LONG> ticks;
    HRESULT unadviseResult = E_UNEXPECTED;
};

CTicker* MakeTicker(CComPtr<ITicker>& holder)
{
    EXPECT_EQ(S_OK, CTicker::CreateInstance(&holder));
    return static_cast<CTicker*>(holder.Get());
}

bool WaitFor(const std::atomic<bool>& flag)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!flag && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::yield();
    }
    return flag;
}
} // namespace

// An owner destroyed while another thread fires at it: its destructor's
// DispEventUnadvise waits for the running handler, so no handler ever runs
// once the owner's members have begun to go.
TEST(ComDispEventTest, OwnerDestroyedWhileEventsFireFromAnotherThread)
{
    CComPtr<ITicker> holder;
    CTicker* ticker = MakeTicker(holder);
    std::atomic<bool> stop{false};
    std::thread firing(
        [&]
        {
            for (LONG n = 1; !stop; ++n)
            {
                ticker->Tick(n);
            }
        });
    constexpr int kRounds = 20;
    std::vector<SWatch> watches(kRounds);
    for (SWatch& watch : watches)
    {
        auto owner = std::make_unique<CTickOwner>(watch);
        ASSERT_EQ(S_OK, owner->DispEventAdvise(holder));
        ASSERT_TRUE(WaitFor(watch.entered)) << "no event reached the owner";
        owner.reset();
    }
    stop = true;
    firing.join();
    int late = 0;
    for (const SWatch& watch : watches)
    {
        late += watch.callsAfterMembersGone;
        EXPECT_NE(0, watch.lastTick.load());
    }
    EXPECT_EQ(0, late) << "handlers ran on owners whose members were already destroyed";
}

// The base cannot disconnect for its owner: by the time its destructor runs,
// the owner's members are gone. A connected sink destroyed is a fault found
// at once, whatever the build.
TEST(ComDispEventTest, DestroyingAConnectedOwnerAbortsLoudly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            CComPtr<ITicker> holder;
            MakeTicker(holder);
            CForgetfulOwner owner;
            owner.DispEventAdvise(holder);
        },
        "DispEventUnadvise");
}

TEST(ComDispEventTest, UnadviseFromTheOwnHandlerAndAdviseAgain)
{
    CComPtr<ITicker> holder;
    CTicker* ticker = MakeTicker(holder);
    CQuittingOwner owner;
    ASSERT_EQ(S_OK, owner.DispEventAdvise(holder));
    ticker->Tick(1);
    EXPECT_EQ(S_OK, owner.unadviseResult) << "no wait for the handler that is calling";
    ticker->Tick(2);
    EXPECT_EQ(std::vector<LONG>{1}, owner.ticks);
    EXPECT_EQ(CONNECT_E_NOCONNECTION, owner.DispEventUnadvise());

    // A new connection gets events again.
    ASSERT_EQ(S_OK, owner.DispEventAdvise(holder));
    ticker->Tick(3);
    EXPECT_EQ((std::vector<LONG>{1, 3}), owner.ticks);
}

TEST(ComDispEventTest, AnOwnerNeverConnectedNeedsNothing)
{
    CForgetfulOwner owner;
    EXPECT_EQ(CONNECT_E_NOCONNECTION, owner.DispEventUnadvise());
    EXPECT_EQ(CForgetfulOwner::kNotAdvised, owner.EventCookie());
}
