#include "framework/ui_framework/Composite.h"
#include "framework/ui_framework/RefIdentifiable.h"
#include "shared/platform/IPlatformFactory.h"
#include "shared/system/tests/TestRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{
// A tree node as ops and states are: identity and reference count from one base, the tree from
// the other. Counts its destructions so that tests see references given back.
class CNode : public CRefIdentifiable, public CComposite
{
public:
    explicit CNode(std::int32_t id, std::atomic<int>* destroyed = nullptr)
        : CRefIdentifiable(id, nullptr), m_destroyed(destroyed)
    {
    }
    ~CNode() override
    {
        if (m_destroyed)
        {
            ++*m_destroyed;
        }
    }

private:
    std::atomic<int>* m_destroyed;
};

// A reference-counted node without an identity.
class CPlainNode : public CRefCounted, public CComposite
{
};

// Counted but not a tree node.
class CNotANode : public CRefIdentifiable
{
public:
    explicit CNotANode(std::int32_t id) : CRefIdentifiable(id, nullptr) {}
};

// A factory that can make nothing, as when the system runs out of memory.
class CEmptyFactory : public CRefCounted, public IPlatformFactory
{
public:
    std::unique_ptr<IPlatformTrigger> CreateEvent() override { return nullptr; }
    std::unique_ptr<IPlatformInstanceTrigger> CreateInstanceTrigger() override { return nullptr; }
    std::unique_ptr<IPlatformLock> CreateMutex() override { return nullptr; }
    std::unique_ptr<IPlatformInfiniteLock> CreateInfiniteLock() override { return nullptr; }
    std::unique_ptr<IPlatformCounter> CreateCounter() override { return nullptr; }
    std::unique_ptr<IBoolPlatformCounter> CreateBoolCounter() override { return nullptr; }
    IPlatformThread* CreateThread() override { return nullptr; }
    IPlatformFileManager* CreateFileManager() override { return nullptr; }
    void CreateGuid(IText&) override {}
    IPlatformDateTime* CreateDateTime() override { return nullptr; }
    IPlatformRegistry* CreateRegistry() override { return nullptr; }
    IPlatformSystemInfo* CreateSystemInfo() override { return nullptr; }
    IPlatformHttp* CreateHttp() override { return nullptr; }
    void SetWebFactory(IPlatformWebFactory*) override {}
};

class CompositeTest : public ::testing::Test
{
protected:
    // Parent P with children A, B, C (ids 1, 2, 3); the test keeps its own reference to each.
    void AddThreeChildren()
    {
        for (CNode* child : {m_a.Get(), m_b.Get(), m_c.Get()})
        {
            m_p->AddChild(child);
        }
    }

    static std::int32_t Refs(const CRefPtr<CNode>& node) { return node->GetRefCount(); }

    CScopedTestRegistry m_registry;
    CRefPtr<CNode> m_p = new CNode(100);
    CRefPtr<CNode> m_a = new CNode(1);
    CRefPtr<CNode> m_b = new CNode(2);
    CRefPtr<CNode> m_c = new CNode(3);
};
} // namespace

TEST_F(CompositeTest, AddedChildrenAreCountedIndexedAndParented)
{
    EXPECT_EQ(1, m_p->AddChild(m_a.Get()));
    EXPECT_EQ(2, m_p->AddChild(m_b.Get()));
    EXPECT_EQ(3, m_p->AddChild(m_c.Get()));

    EXPECT_EQ(3u, m_p->GetChildCount());
    std::int32_t index = 0;
    for (CNode* child : {m_a.Get(), m_b.Get(), m_c.Get()})
    {
        EXPECT_EQ(static_cast<IComposite*>(child), m_p->GetChild(static_cast<std::uint32_t>(index)));
        EXPECT_EQ(index, child->GetIndex());
        EXPECT_EQ(static_cast<IComposite*>(m_p.Get()), child->GetParent());
        EXPECT_EQ(2, child->GetRefCount());
        ++index;
    }
    EXPECT_EQ(nullptr, m_p->GetChild(3));
    EXPECT_TRUE(m_registry.Handled().empty());
}

TEST_F(CompositeTest, ChildAddedTwiceIsListedAndHeldTwice)
{
    EXPECT_EQ(1, m_p->AddChild(m_a.Get()));
    EXPECT_EQ(2, m_p->AddChild(m_a.Get()));
    EXPECT_EQ(3, Refs(m_a));
    EXPECT_EQ(1, m_a->GetIndex());
}

TEST_F(CompositeTest, AddingNullRemovesEveryChild)
{
    AddThreeChildren();
    EXPECT_EQ(0, m_p->AddChild(nullptr));
    EXPECT_EQ(0u, m_p->GetChildCount());
    EXPECT_EQ(1, Refs(m_a));
    EXPECT_EQ(1, Refs(m_c));
    // The children keep their parent pointers, as after Clear.
    EXPECT_EQ(static_cast<IComposite*>(m_p.Get()), m_a->GetParent());
}

TEST_F(CompositeTest, ClearGivesBackEveryReference)
{
    AddThreeChildren();
    EXPECT_EQ(S_OK, m_p->Clear());
    EXPECT_EQ(0u, m_p->GetChildCount());
    EXPECT_EQ(nullptr, m_p->GetChild(0));
    EXPECT_EQ(1, Refs(m_b));
}

TEST_F(CompositeTest, NodeRefusesToBeItsOwnChildOrParent)
{
    m_p->AddChild(m_a.Get());
    EXPECT_EQ(E_FAIL, m_p->AddChild(m_p.Get()));
    m_p->SetParent(m_p.Get());

    EXPECT_EQ(1u, m_p->GetChildCount());
    EXPECT_EQ(nullptr, m_p->GetParent());
    EXPECT_EQ(1, Refs(m_p));
    const auto handled = m_registry.Handled();
    ASSERT_EQ(2u, handled.size());
    EXPECT_EQ("Unable to add a child to a CComposite object.", handled[0].message);
    EXPECT_EQ("Cannot add an Composite object as a child of itself.", handled[0].innerMessage);
    EXPECT_EQ("Dev.Flagged", handled[0].topic);
    EXPECT_EQ("CComposite object unable to set the parent.", handled[1].message);
    EXPECT_EQ("Cannot add an Composite object as a parent of itself.", handled[1].innerMessage);
    EXPECT_EQ("Logic.General", handled[1].topic);
    for (const SHandledError& error : handled)
    {
        EXPECT_EQ(eSeveritySilent, error.severity);
        EXPECT_EQ("Composite", error.file);
    }
}

TEST_F(CompositeTest, FindChildMatchesById)
{
    EXPECT_EQ(nullptr, m_p->FindChild(nullptr));
    AddThreeChildren();
    EXPECT_EQ(static_cast<IComposite*>(m_a.Get()), m_p->FindChild(nullptr));

    CIdentity sameIdAsB(2, "another object");
    EXPECT_EQ(static_cast<IComposite*>(m_b.Get()), m_p->FindChild(&sameIdAsB));
    CIdentity unknown(42);
    EXPECT_EQ(nullptr, m_p->FindChild(&unknown));
}

TEST_F(CompositeTest, ReplaceChildWithNothingRemovesItAndLeavesLaterIndexes)
{
    AddThreeChildren();
    EXPECT_EQ(1, m_p->ReplaceChild(m_b.Get(), nullptr));

    EXPECT_EQ(2u, m_p->GetChildCount());
    EXPECT_EQ(static_cast<IComposite*>(m_c.Get()), m_p->GetChild(1));
    EXPECT_EQ(2, m_c->GetIndex());
    EXPECT_EQ(1, Refs(m_b));
    // A removed node keeps its stale parent pointer until it is placed elsewhere.
    EXPECT_EQ(static_cast<IComposite*>(m_p.Get()), m_b->GetParent());
}

TEST_F(CompositeTest, ReplaceChildPutsTheReplacementInPlace)
{
    AddThreeChildren();
    CRefPtr<CNode> r = new CNode(7);
    // Found by id: any object with B's id stands for B.
    CNode sameIdAsB(2);
    EXPECT_EQ(1, m_p->ReplaceChild(static_cast<IComposite*>(&sameIdAsB), r.Get()));

    EXPECT_EQ(3u, m_p->GetChildCount());
    EXPECT_EQ(static_cast<IComposite*>(r.Get()), m_p->GetChild(1));
    EXPECT_EQ(1, r->GetIndex());
    EXPECT_EQ(static_cast<IComposite*>(m_p.Get()), r->GetParent());
    EXPECT_EQ(2, Refs(r));
    EXPECT_EQ(1, Refs(m_b));
}

TEST_F(CompositeTest, ReplaceChildThatIsNotThereChangesNothing)
{
    AddThreeChildren();
    CRefPtr<CNode> stranger = new CNode(42);
    CRefPtr<CNode> r = new CNode(7);
    CRefPtr<CNotANode> notANode = new CNotANode(8);
    struct Case
    {
        const char* what;
        IObj* oldChild;
        IObj* replacement;
    };
    const Case cases[] = {
        {"unknown id", static_cast<IComposite*>(stranger.Get()), r.Get()},
        {"null old child", nullptr, r.Get()},
        {"replacement that is no node", m_b.Get(), static_cast<IRefIdentifiable*>(notANode.Get())},
        {"node as its own child", m_b.Get(), static_cast<IComposite*>(m_p.Get())},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(-1, m_p->ReplaceChild(c.oldChild, c.replacement)) << c.what;
        EXPECT_EQ(3u, m_p->GetChildCount()) << c.what;
        EXPECT_EQ(static_cast<IComposite*>(m_b.Get()), m_p->GetChild(1)) << c.what;
        EXPECT_EQ(2, Refs(m_b)) << c.what;
        EXPECT_EQ(1, Refs(r)) << c.what;
        EXPECT_EQ(1, notANode->GetRefCount()) << c.what;
    }
    const auto handled = m_registry.Handled();
    ASSERT_EQ(2u, handled.size());
    for (const SHandledError& error : handled)
    {
        EXPECT_EQ("CComposite class unable to replace a child.", error.message);
    }
}

TEST_F(CompositeTest, ChildWithoutIdIsFoundAsTheSameObject)
{
    CRefPtr<CPlainNode> plain = new CPlainNode();
    CRefPtr<CPlainNode> other = new CPlainNode();
    m_p->AddChild(m_a.Get());
    m_p->AddChild(plain.Get());

    EXPECT_EQ(-1, m_p->ReplaceChild(other.Get(), nullptr));
    EXPECT_EQ(1, m_p->ReplaceChild(plain.Get(), nullptr));
    EXPECT_EQ(1, plain->GetRefCount());
}

TEST_F(CompositeTest, ReplaceSelfActsThroughTheParent)
{
    EXPECT_EQ(kCompositeWithoutParent, m_a->ReplaceSelf(m_b.Get()));

    m_p->AddChild(m_a.Get());
    m_p->AddChild(m_c.Get());
    EXPECT_EQ(0, m_a->ReplaceSelf(m_b.Get()));
    EXPECT_EQ(static_cast<IComposite*>(m_b.Get()), m_p->GetChild(0));
    EXPECT_EQ(static_cast<IComposite*>(m_c.Get()), m_p->GetChild(1));
    EXPECT_EQ(1, Refs(m_a));
}

TEST_F(CompositeTest, RemoveSelfHandsTheChildrenToTheFirstChild)
{
    CRefPtr<CNode> grandParent = new CNode(200);
    CRefPtr<CNode> before = new CNode(201);
    CRefPtr<CNode> after = new CNode(202);
    grandParent->AddChild(before.Get());
    grandParent->AddChild(m_p.Get());
    grandParent->AddChild(after.Get());
    AddThreeChildren();

    EXPECT_EQ(S_OK, m_p->RemoveSelf(false));

    ASSERT_EQ(3u, grandParent->GetChildCount());
    EXPECT_EQ(static_cast<IComposite*>(before.Get()), grandParent->GetChild(0));
    EXPECT_EQ(static_cast<IComposite*>(m_a.Get()), grandParent->GetChild(1));
    EXPECT_EQ(static_cast<IComposite*>(after.Get()), grandParent->GetChild(2));
    EXPECT_EQ(static_cast<IComposite*>(grandParent.Get()), m_a->GetParent());
    EXPECT_EQ(1, m_a->GetIndex());

    ASSERT_EQ(2u, m_a->GetChildCount());
    EXPECT_EQ(static_cast<IComposite*>(m_b.Get()), m_a->GetChild(0));
    EXPECT_EQ(static_cast<IComposite*>(m_c.Get()), m_a->GetChild(1));
    EXPECT_EQ(static_cast<IComposite*>(m_a.Get()), m_c->GetParent());

    // The removed node still lists all three; its parent gave back its reference.
    EXPECT_EQ(3u, m_p->GetChildCount());
    EXPECT_EQ(1, Refs(m_p));
}

TEST_F(CompositeTest, RemoveSelfDiscardingChildren)
{
    AddThreeChildren();
    EXPECT_EQ(kCompositeWithoutParent, m_p->RemoveSelf(true));
    EXPECT_EQ(0u, m_p->GetChildCount());
    EXPECT_EQ(1, Refs(m_a));
    // Still usable: its lock was given back on the way out.
    EXPECT_EQ(1, m_p->AddChild(m_a.Get()));

    CRefPtr<CNode> grandParent = new CNode(200);
    grandParent->AddChild(m_p.Get());
    EXPECT_EQ(S_OK, m_p->RemoveSelf(true));
    EXPECT_EQ(0u, grandParent->GetChildCount());
    EXPECT_EQ(0u, m_p->GetChildCount());
    EXPECT_EQ(1, Refs(m_a));
}

TEST_F(CompositeTest, NodeHeldOnlyByItsParentCanRemoveItself)
{
    std::atomic<int> destroyed{0};
    auto* node = new CNode(5, &destroyed);
    CRefPtr<CNode> child = new CNode(6, &destroyed);
    m_p->AddChild(node);
    node->AddChild(child.Get());
    node->Release();

    // The parent gives back the last reference in the middle of the call.
    EXPECT_EQ(S_OK, node->RemoveSelf(true));
    EXPECT_EQ(1, destroyed.load());
    EXPECT_EQ(0u, m_p->GetChildCount());

    auto* second = new CNode(7, &destroyed);
    m_p->AddChild(second);
    second->Release();
    EXPECT_EQ(0, second->ReplaceSelf(nullptr));
    EXPECT_EQ(2, destroyed.load());
}

TEST_F(CompositeTest, DestructionGivesBackOneReferencePerListedChild)
{
    m_p->AddChild(m_a.Get());
    m_p->AddChild(m_a.Get());
    m_p->AddChild(m_b.Get());
    ASSERT_EQ(3, Refs(m_a));
    m_p = nullptr;
    EXPECT_EQ(1, Refs(m_a));
    EXPECT_EQ(1, Refs(m_b));
}

TEST(CompositeWithoutLockTest, ReportsAndFailsInsteadOfCrashing)
{
    CScopedTestRegistry registry;
    CRefPtr<CEmptyFactory> factory = new CEmptyFactory();
    registry.System().SetPlatformFactory(factory.Get());
    CRefPtr<CNode> node = new CNode(1);
    CRefPtr<CNode> child = new CNode(2);

    EXPECT_EQ(E_FAIL, node->AddChild(child.Get()));
    EXPECT_EQ(nullptr, node->GetChild(0));
    EXPECT_EQ(-1, node->ReplaceChild(child.Get(), nullptr));
    EXPECT_EQ(E_FAIL, node->RemoveSelf(false));
    EXPECT_EQ(0u, node->GetChildCount());
    EXPECT_EQ(1, child->GetRefCount());

    const auto handled = registry.Handled();
    ASSERT_EQ(6u, handled.size());
    // Each node reports its missing lock once, when it is made.
    EXPECT_EQ("CComposite unable to create it's internal lock.", handled[0].message);
    EXPECT_EQ("Invalid pointer address in VALIDATE_POINTER_VX_v2", handled[0].innerMessage);
    EXPECT_EQ("Logic.General", handled[0].topic);
    EXPECT_EQ("CComposite unable to create it's internal lock.", handled[1].message);
    EXPECT_EQ("Unable to add a child to a CComposite object.", handled[2].message);
    EXPECT_EQ("CComposite object unable to get child at index: 0.", handled[3].message);
    EXPECT_EQ("CComposite class unable to replace a child.", handled[4].message);
    EXPECT_EQ("CComposite object unable to remove itself.", handled[5].message);
}

// One thread keeps adding a node to a parent while another keeps taking it out again through the
// node itself: the two lock the same pair of nodes from opposite ends.
TEST(CompositeConcurrencyTest, AddingAndRemovingSelfConcurrentlyNeitherDeadlocksNorLosesCount)
{
    CScopedTestRegistry registry;
    CRefPtr<CNode> parent = new CNode(1);
    CRefPtr<CNode> child = new CNode(2);
    constexpr int kRounds = 20000;
    std::atomic<int> removed{0};
    std::atomic<int> ready{0};
    // Both threads start together, so that their rounds overlap.
    auto startTogether = [&ready]
    {
        ++ready;
        while (ready.load() < 2)
        {
            std::this_thread::yield();
        }
    };
    std::mutex doneLock;
    std::condition_variable doneChanged;
    int done = 0;
    auto finish = [&]
    {
        std::lock_guard<std::mutex> guard(doneLock);
        ++done;
        doneChanged.notify_all();
    };

    std::thread adder(
        [&]
        {
            startTogether();
            for (int round = 0; round < kRounds; ++round)
            {
                parent->AddChild(child.Get());
            }
            finish();
        });
    std::thread remover(
        [&]
        {
            startTogether();
            for (int round = 0; round < kRounds; ++round)
            {
                if (child->ReplaceSelf(nullptr) >= 0)
                {
                    ++removed;
                }
            }
            finish();
        });
    {
        std::unique_lock<std::mutex> guard(doneLock);
        if (!doneChanged.wait_for(guard, std::chrono::seconds(30), [&] { return done == 2; }))
        {
            // The threads cannot be ended from here; stop the run rather than hang it.
            std::fprintf(stderr, "Adding and removing a composite node deadlocked.\n");
            std::fflush(stderr);
            std::_Exit(EXIT_FAILURE);
        }
    }
    adder.join();
    remover.join();

    const auto listed = static_cast<int>(parent->GetChildCount());
    EXPECT_EQ(kRounds - removed.load(), listed);
    EXPECT_EQ(1 + listed, child->GetRefCount());
    EXPECT_TRUE(registry.Handled().empty());
}
