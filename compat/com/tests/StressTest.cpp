#include "compat/com/DispEventSimpleImpl.h"
#include "compat/com/IClassFactory.h"
#include "compat/com/IGlobalInterfaceTable.h"
#include "compat/com/tests/ComTestSupport.h"
#include "compat/com/tests/server/TestInterfaces.h"

#include <array>
#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{
constexpr int kThreads = 8;
constexpr int kIterations = 200;
constexpr int kEventsPerIteration = 3;

// Counts the events of one tag and checks that they come in order.
class CTaggedSink : public CComObjectRoot, public ITestSink
{
public:
    using ComMap = CComMap<ComEntry<ITestSink>>;
    HRESULT OnEvent(LONG eventTag, LONG sequence, BSTR) override
    {
        if (eventTag == tag)
        {
            inOrder = inOrder && sequence == received;
            ++received;
        }
        return S_OK;
    }
    LONG tag = 0;
    LONG received = 0;
    bool inOrder = true;
};

class CTaggedDispatchSink : public IDispEventSimpleImpl<1, CTaggedDispatchSink, &DIID_ITestEvents>
{
public:
    ~CTaggedDispatchSink() { DispEventUnadvise(); }

    static std::span<const CSinkEntry<CTaggedDispatchSink>> SinkMap()
    {
        static constexpr CSinkEntry<CTaggedDispatchSink> entries[] = {
            SinkEntry<1, &CTaggedDispatchSink::OnEvent>(DISPID_TestOnEvent),
        };
        return entries;
    }
    void OnEvent(LONG eventTag, LONG sequence, BSTR)
    {
        if (eventTag == tag)
        {
            inOrder = inOrder && sequence == received;
            ++received;
        }
    }
    LONG tag = 0;
    LONG received = 0;
    bool inOrder = true;
};
} // namespace

using ComStressTest = CServerTest;

// Threads create objects, connect sinks to one shared object, fire, pass
// pointers through the global table and release, all at once; no object and
// no event may be lost.
TEST_F(ComStressTest, ManyThreadsCreateAdviseFireAndRelease)
{
    CComPtr<ITestObject> shared;
    ASSERT_EQ(S_OK, shared.CoCreateInstance(CLSID_TestObject));
    CComPtr<IConnectionPoint> point;
    {
        CComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(S_OK, shared.QueryInterface(&container));
        ASSERT_EQ(S_OK, container->FindConnectionPoint(ITestSink::Iid, &point));
    }
    CComPtr<IGlobalInterfaceTable> table;
    ASSERT_EQ(S_OK, table.CoCreateInstance(CLSID_StdGlobalInterfaceTable));
    DWORD sharedCookie = 0;
    ASSERT_EQ(S_OK, table->RegisterInterfaceInGlobal(shared, ITestObject::Iid, &sharedCookie));

    std::atomic<int> failures{0};
    std::atomic<int> eventsSeen{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                const LONG tag = t + 1;
                for (int i = 0; i < kIterations; ++i)
                {
                    CComPtr<ITestObject> own;
                    CComPtr<ITestObject> fromTable;
                    if (FAILED(own.CoCreateInstance(CLSID_TestObject)) ||
                        FAILED(table->GetInterfaceFromGlobal(sharedCookie, ITestObject::Iid,
                                                             reinterpret_cast<void**>(&fromTable))))
                    {
                        ++failures;
                        continue;
                    }
                    own->Add(1);

                    CComObject<CTaggedSink>* sink = nullptr;
                    CComObject<CTaggedSink>::CreateInstance(&sink);
                    CComPtr<ITestSink> sinkHolder(sink);
                    sink->tag = tag;
                    CTaggedDispatchSink dispatchSink;
                    dispatchSink.tag = tag;
                    DWORD cookie = 0;
                    if (FAILED(point->Advise(sinkHolder, &cookie)) ||
                        FAILED(dispatchSink.DispEventAdvise(fromTable)))
                    {
                        ++failures;
                        continue;
                    }
                    for (LONG sequence = 0; sequence < kEventsPerIteration; ++sequence)
                    {
                        LONG result = 0;
                        fromTable->Fire(tag, sequence, nullptr, &result);
                    }
                    if (FAILED(point->Unadvise(cookie)) || FAILED(dispatchSink.DispEventUnadvise()))
                    {
                        ++failures;
                    }
                    if (sink->received != kEventsPerIteration || !sink->inOrder ||
                        dispatchSink.received != kEventsPerIteration || !dispatchSink.inOrder)
                    {
                        ++failures;
                    }
                    eventsSeen += sink->received + dispatchSink.received;
                }
                CoUninitialize();
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(kThreads * kIterations * kEventsPerIteration * 2, eventsSeen.load());

    ASSERT_EQ(S_OK, table->RevokeInterfaceFromGlobal(sharedCookie));
    EXPECT_EQ(1, ServerLiveObjects()) << "only the shared object is left";
    shared->AddRef();
    EXPECT_EQ(2u, shared->Release()) << "the caller's reference and the connection point's";
    point.Release();
    shared.Release();
}

// The first use of the server from many threads at once loads it once and
// makes one class object.
TEST_F(ComStressTest, ColdStartFromManyThreadsMakesOneClassObject)
{
    ASSERT_FALSE(ServerLoaded());
    std::atomic<bool> go{false};
    std::vector<IClassFactory*> factories(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                while (!go.load())
                {
                    std::this_thread::yield();
                }
                CoGetClassObject(CLSID_TestObject, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::Iid,
                                 reinterpret_cast<void**>(&factories[static_cast<std::size_t>(t)]));
            });
    }
    go = true;
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    for (IClassFactory* factory : factories)
    {
        ASSERT_NE(nullptr, factory);
        EXPECT_EQ(factories[0], factory);
    }
    for (IClassFactory* factory : factories)
    {
        factory->Release();
    }
}

// While a client holds a class object, the server must never say it can be
// unloaded: threads take and drop references to one class object as fast as
// they can and ask DllCanUnloadNow while they hold one, and another thread
// asks it all the time and checks the answer against the references that
// were held for the whole of its call.
TEST_F(ComStressTest, AHeldClassObjectNeverLetsTheServerUnload)
{
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_TestObject, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::Iid,
                                     reinterpret_cast<void**>(&factory)));
    void* server = dlopen(TestServerPath(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, server);
    auto canUnloadNow = reinterpret_cast<HRESULT (*)()>(dlsym(server, "DllCanUnloadNow"));
    ASSERT_NE(nullptr, canUnloadNow);
    // The module's cache keeps the class object alive while the test's own
    // reference comes and goes with the others.
    factory->Release();
    ASSERT_EQ(S_OK, canUnloadNow());

    // Odd while the thread holds a reference.
    struct alignas(64) SHold
    {
        std::atomic<unsigned> generation{0};
    };
    std::array<SHold, kThreads> holds;
    std::atomic<bool> stop{false};
    std::atomic<long> heldButUnloadable{0};
    std::atomic<long> checks{0};
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < holds.size(); ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                SHold& hold = holds[t];
                while (!stop)
                {
                    factory->AddRef();
                    ++hold.generation;
                    if (canUnloadNow() == S_OK)
                    {
                        ++heldButUnloadable;
                    }
                    ++hold.generation;
                    factory->Release();
                }
            });
    }
    threads.emplace_back(
        [&]
        {
            std::array<unsigned, kThreads> before{};
            while (!stop)
            {
                for (std::size_t t = 0; t < holds.size(); ++t)
                {
                    before[t] = holds[t].generation;
                }
                HRESULT hr = canUnloadNow();
                ++checks;
                for (std::size_t t = 0; t < holds.size() && hr == S_OK; ++t)
                {
                    if ((before[t] & 1u) != 0 && holds[t].generation == before[t])
                    {
                        ++heldButUnloadable;
                    }
                }
            }
        });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (heldButUnloadable == 0 && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop = true;
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(0, heldButUnloadable.load())
        << "DllCanUnloadNow said S_OK while a client held the class object";
    if (heldButUnloadable == 0)
    {
        EXPECT_GT(checks.load(), 1000) << "the checking thread hardly ran";
    }
    EXPECT_EQ(S_OK, canUnloadNow());
    dlclose(server);
}
