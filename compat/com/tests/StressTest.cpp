#include "compat/com/DispEventSimpleImpl.h"
#include "compat/com/IClassFactory.h"
#include "compat/com/IGlobalInterfaceTable.h"
#include "compat/com/tests/ComTestSupport.h"
#include "compat/com/tests/server/TestInterfaces.h"

#include <atomic>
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
