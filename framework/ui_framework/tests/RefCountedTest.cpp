#include "framework/ui_framework/RefCounted.h"

#include "framework/ui_framework/IIdentity.h"
#include "framework/ui_framework/RefIdentifiable.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
class CProbe : public CRefCounted
{
public:
    explicit CProbe(int& destroyed) : m_destroyed(destroyed) {}
    ~CProbe() override { ++m_destroyed; }

private:
    int& m_destroyed;
};

TEST(RefCountedTest, NewObjectHasOneReferenceAndIsDeletedByTheLastRelease)
{
    int destroyed = 0;
    auto* probe = new CProbe(destroyed);
    EXPECT_EQ(1, probe->GetRefCount());
    EXPECT_EQ(2, probe->AddRef());
    EXPECT_EQ(2, *probe->GetRefCountAddress());
    EXPECT_EQ(1, probe->Release());
    EXPECT_EQ(0, destroyed);
    EXPECT_EQ(0, probe->Release());
    EXPECT_EQ(1, destroyed);
}

TEST(RefCountedTest, ReleaseThroughAnInterfaceDeletesTheWholeObject)
{
    int destroyed = 0;
    IRefCounted* counted = new CProbe(destroyed);
    counted->Release();
    EXPECT_EQ(1, destroyed);
}

// An object that reaches IRefCounted along several paths still has one count.
class IService : public virtual IRefIdentifiable
{
};

class CService : public CRefIdentifiable, public IService
{
public:
    explicit CService(int& destroyed) : CRefIdentifiable(17, "Service"), m_destroyed(destroyed) {}
    ~CService() override { ++m_destroyed; }

private:
    int& m_destroyed;
};

TEST(RefCountedTest, SharedBasesGiveOneCountAndOneIdentity)
{
    int destroyed = 0;
    auto* service = new CService(destroyed);
    IService* asService = service;
    IRefCounted* asCounted = service;
    IIdentity* asIdentity = service;
    IRefIdentifiable* asRefIdentifiable = service;

    EXPECT_EQ(2, asService->AddRef());
    EXPECT_EQ(3, asCounted->AddRef());
    EXPECT_EQ(3, asRefIdentifiable->GetRefCount());
    EXPECT_EQ(asCounted->GetRefCountAddress(), asRefIdentifiable->GetRefCountAddress());

    asIdentity->SetName("Renamed");
    EXPECT_STREQ("Renamed", asService->GetName());
    EXPECT_EQ(17, asRefIdentifiable->GetId());

    asService->Release();
    asCounted->Release();
    EXPECT_EQ(0, destroyed);
    EXPECT_EQ(0, asRefIdentifiable->Release());
    EXPECT_EQ(1, destroyed);
}

TEST(RefCountedTest, CountingFromManyThreadsLosesNoStep)
{
    int destroyed = 0;
    auto* probe = new CProbe(destroyed);
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [probe]
            {
                for (int i = 0; i < kRounds; ++i)
                {
                    probe->AddRef();
                    probe->Release();
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(1, probe->GetRefCount());
    EXPECT_EQ(0, destroyed);
    probe->Release();
    EXPECT_EQ(1, destroyed);
}
} // namespace
