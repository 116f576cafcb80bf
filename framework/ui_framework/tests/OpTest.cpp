#include "framework/ui_framework/tests/OpTestSupport.h"

#include "framework/ui_framework/Composite.h"
#include "shared/system/SettingsINI.h"

#include <gtest/gtest.h>

using namespace optest;

namespace
{
class OpTest : public ::testing::Test
{
protected:
    // Children are added with the parent's reference only.
    static CTestOp* AddChildOp(COp& parent, const char* name, CJournal* journal = nullptr)
    {
        CRefPtr<CTestOp> child = new CTestOp(name, journal);
        parent.AddChild(child.Get());
        return child.Get();
    }

    CScopedOpRegistry m_registry;
    CRefPtr<CRecordingObserver> m_observer = new CRecordingObserver();
};

std::atomic<std::int32_t> g_callbackOutput{-2};
std::atomic<std::int32_t> g_callbackCalls{0};
void RecordCallback(CRefPtr<IData>* output)
{
    g_callbackOutput = ValueOf(output->Get());
    ++g_callbackCalls;
}

TEST_F(OpTest, SynchronousRunCompletesOnceAndPassesTheInputOn)
{
    CRefPtr<CTestOp> op = new CTestOp("Single");
    CRefPtr<CTestData> input = new CTestData(42);
    op->SetInput(input.Get());
    op->SetObserver(m_observer.Get());
    op->m_result = S_FALSE;
    g_callbackCalls = 0;
    op->SetCompletionCallback(&RecordCallback);

    EXPECT_EQ(S_FALSE, op->Run(false));

    EXPECT_EQ(1, op->m_runs);
    EXPECT_EQ(1u, m_observer->Count("complete", op.Get()));
    EXPECT_EQ(1, g_callbackCalls);
    EXPECT_EQ(42, g_callbackOutput);
    EXPECT_EQ(input.Get(), op->GetOutput());
    EXPECT_FALSE(op->IsRunning());
    EXPECT_TRUE(op->IsFinished());
    EXPECT_EQ(S_FALSE, op->GetResult());
    EXPECT_EQ(-1, op->GetThreadId());
    EXPECT_EQ(-1, op->GetLastThreadId());
    EXPECT_EQ(1u, m_registry.Listener().Count("op"));
}

TEST_F(OpTest, ChildrenReceiveTheParentOutputAndTheParentKeepsTheLastChildOutput)
{
    CJournal journal;
    CRefPtr<CTestOp> parent = new CTestOp("P", &journal);
    parent->m_outputValue = 10;
    parent->SetObserver(m_observer.Get());
    CTestOp* children[3] = {AddChildOp(*parent, "A"), AddChildOp(*parent, "B"), AddChildOp(*parent, "C")};
    for (std::int32_t i = 0; i < 3; ++i)
    {
        children[i]->m_outputValue = 11 + i;
        children[i]->SetObserver(m_observer.Get());
    }

    EXPECT_EQ(S_OK, parent->Run(false));

    for (CTestOp* child : children)
    {
        EXPECT_EQ(10, child->m_inputSeen) << child->GetName();
    }
    EXPECT_EQ(13, ValueOf(parent->GetOutput()));
    const std::vector<CRecordingObserver::SEvent> events = m_observer->Events();
    ASSERT_EQ(4u, events.size());
    EXPECT_EQ(children[0], events[0].op);
    EXPECT_EQ(children[1], events[1].op);
    EXPECT_EQ(children[2], events[2].op);
    EXPECT_EQ(parent.Get(), events[3].op);
    EXPECT_EQ(13, events[3].output);
}

TEST_F(OpTest, FailingChildStopsTheRemainingChildrenAndLeavesTheParentOutput)
{
    CRefPtr<CTestOp> parent = new CTestOp("P");
    parent->m_outputValue = 10;
    CTestOp* first = AddChildOp(*parent, "A");
    CTestOp* second = AddChildOp(*parent, "B");
    CTestOp* third = AddChildOp(*parent, "C");
    first->m_outputValue = 11;
    second->m_result = E_FAIL;

    EXPECT_TRUE(FAILED(parent->Run(false)));

    EXPECT_EQ(1, first->m_runs);
    EXPECT_EQ(1, second->m_runs);
    EXPECT_EQ(0, third->m_runs);
    EXPECT_EQ(10, ValueOf(parent->GetOutput()));
    EXPECT_EQ(1, parent->m_failures);
    EXPECT_TRUE(FAILED(parent->GetResult()));
}

class OpFailureTest : public OpTest, public ::testing::WithParamInterface<bool>
{
};

// A failed RunImp completes the whole subtree without running it; complete-before-children mode
// calls the failure hook once more.
TEST_P(OpFailureTest, FailedWorkCompletesTheSubtreeWithoutRunningIt)
{
    const bool completeBeforeChildren = GetParam();
    CRefPtr<CTestOp> parent = new CTestOp("P");
    parent->m_outputValue = 10;
    parent->m_result = E_FAIL;
    parent->SetCompleteBeforeChildren(completeBeforeChildren);
    CTestOp* child = AddChildOp(*parent, "A");
    CRefPtr<CTestOp> grandchild = new CTestOp("G");
    child->AddChild(grandchild.Get());
    child->SetObserver(m_observer.Get());
    grandchild->SetObserver(m_observer.Get());

    EXPECT_EQ(E_FAIL, parent->Run(false));

    EXPECT_EQ(0, child->m_runs);
    EXPECT_EQ(0, grandchild->m_runs);
    EXPECT_EQ(1u, m_observer->Count("complete", child));
    EXPECT_EQ(1u, m_observer->Count("complete", grandchild.Get()));
    EXPECT_EQ(10, ValueOf(child->GetInput()));
    EXPECT_EQ(10, ValueOf(child->GetOutput()));
    EXPECT_EQ(10, ValueOf(grandchild->GetOutput()));
    EXPECT_EQ(E_ABORT, child->GetResult());
    EXPECT_EQ(completeBeforeChildren ? 2 : 1, parent->m_failures);
    EXPECT_TRUE(child->IsFinished());
}

INSTANTIATE_TEST_SUITE_P(Modes, OpFailureTest, ::testing::Bool());

TEST_F(OpTest, CompleteBeforeChildrenSignalsFirstAndStillRunsTheChildren)
{
    CJournal journal;
    CRefPtr<CTestOp> parent = new CTestOp("P", &journal);
    parent->SetCompleteBeforeChildren(true);
    CTestOp* child = AddChildOp(*parent, "A", &journal);

    class CJournalObserver : public CRecordingObserver
    {
    public:
        explicit CJournalObserver(CJournal& journal) : m_journal(journal) {}
        void OnOpComplete(IOp* op, IData*) override
        {
            m_journal.Add(std::string(op->GetName()) + ".complete");
        }

    private:
        CJournal& m_journal;
    };
    CRefPtr<CJournalObserver> observer = new CJournalObserver(journal);
    parent->SetObserver(observer.Get());

    EXPECT_EQ(S_OK, parent->Run(false));

    EXPECT_EQ(1, child->m_runs);
    const std::vector<std::string> expected = {"P.run", "P.complete", "A.run"};
    EXPECT_EQ(expected, journal.Entries());
}

TEST_F(OpTest, ChildrenThatAreNoOpsAreSkippedAndSettingsArePassedOn)
{
    class CPlainNode : public CRefIdentifiable, public CComposite
    {
    public:
        CPlainNode() : CRefIdentifiable(800, "Plain") {}
    };
    CRefPtr<CTestOp> parent = new CTestOp("P");
    CRefPtr<CPlainNode> plain = new CPlainNode();
    parent->AddChild(plain.Get());
    CTestOp* child = AddChildOp(*parent, "A");
    CRefPtr<CSettingsINI> settings = new CSettingsINI();
    parent->SetSettings(settings.Get());
    parent->SetPassSettings(true);

    EXPECT_EQ(S_OK, parent->Run(false));

    EXPECT_EQ(1, child->m_runs);
    EXPECT_EQ(static_cast<ISettings*>(settings.Get()), child->GetSettings());
}

TEST_F(OpTest, ThrowingWorkIsReportedWithItsCauseAndStillCompletes)
{
    CRefPtr<CTestOp> op = new CTestOp("Thrower");
    op->m_throw = true;
    op->SetObserver(m_observer.Get());

    EXPECT_EQ(E_FAIL, op->Run(false));

    const SHandledError handled = m_registry.Errors().Find("Error running Operation: Thrower");
    ASSERT_EQ(2u, handled.chain.size());
    EXPECT_EQ("Test op failed on purpose.", handled.chain[1]);
    EXPECT_EQ(eSeverityBug, handled.severity);
    EXPECT_EQ("Logic.Op.Run", handled.topic);
    EXPECT_EQ("Op", handled.file);
    EXPECT_EQ(1u, m_observer->Count("complete", op.Get()));
    EXPECT_TRUE(op->IsFinished());
    EXPECT_EQ(E_FAIL, op->GetResult());
}

TEST_F(OpTest, AsynchronousStartWithoutFactoryRaisesAndReleasesItsWaiters)
{
    CRefPtr<CTestOp> op = new CTestOp("Orphan");
    op->SetObserver(m_observer.Get());
    m_registry.System().SetPlatformFactory(nullptr);

    CError* raised = nullptr;
    try
    {
        op->Run(true);
    }
    catch (CError* error)
    {
        raised = error;
    }

    ASSERT_NE(nullptr, raised);
    EXPECT_STREQ("Error running an operation.", raised->GetMessage());
    ASSERT_NE(nullptr, raised->GetInnerError());
    EXPECT_STREQ("Unable to retrieve a Platform Factory from the System.",
                 raised->GetInnerError()->GetMessage());
    delete raised;
    EXPECT_EQ(0, op->m_runs);
    EXPECT_EQ(1u, m_observer->Count("complete", op.Get()));
    EXPECT_TRUE(op->Wait(0));
    EXPECT_EQ(-1, op->GetThreadId());
}

TEST_F(OpTest, OpMadeWithoutFactoryIsReportedAndFailsEveryRun)
{
    m_registry.System().SetPlatformFactory(nullptr);
    CRefPtr<CTestOp> op = new CTestOp("Broken");

    const SHandledError construction = m_registry.Errors().Find("Failed in method COp::COp");
    ASSERT_EQ(2u, construction.chain.size());
    EXPECT_EQ("Unable to retrieve a Platform Factory from the System.", construction.chain[1]);
    EXPECT_EQ(eSeveritySilent, construction.severity);
    EXPECT_EQ("Logic.Op", construction.topic);

    EXPECT_EQ(E_FAIL, op->Run(false));
    EXPECT_EQ(0, op->m_runs);
    EXPECT_FALSE(m_registry.Errors().Find("Error running Operation: Broken").chain.empty());
}

TEST_F(OpTest, AsynchronousRunReturnsAtOnceAndSignalsCompletionOnItsThread)
{
    CRefPtr<CTestOp> op = new CTestOp("Async");
    op->CloseGate();
    op->SetObserver(m_observer.Get());

    EXPECT_EQ(S_OK, op->Run(true));

    EXPECT_TRUE(op->IsRunning());
    EXPECT_NE(-1, op->GetThreadId());
    EXPECT_EQ(op->GetThreadId(), op->GetLastThreadId());
    EXPECT_FALSE(op->Wait(20));
    op->OpenGate();
    EXPECT_TRUE(op->Wait(kLongWaitMs));
    EXPECT_TRUE(op->WaitForThread(kLongWaitMs));
    EXPECT_EQ(1u, m_observer->Count("complete", op.Get()));
    EXPECT_NE(std::this_thread::get_id(), op->RunThread());
    EXPECT_TRUE(op->IsFinished());
}

TEST_F(OpTest, AsynchronousRunKeepsTheOpAliveUntilItsWorkReturns)
{
    std::atomic<bool> destroyed{false};
    CRefPtr<CTestOp> op = new CTestOp("Detached");
    op->m_destroyed = &destroyed;
    op->CloseGate();
    ASSERT_EQ(S_OK, op->Run(true));
    ASSERT_TRUE(Eventually([&] { return op->m_working.load(); }));

    CTestOp* running = op.Get();
    op.Release();
    EXPECT_FALSE(destroyed);
    running->OpenGate();

    EXPECT_TRUE(Eventually([&] { return destroyed.load(); }));
}

TEST_F(OpTest, SynchronousChildRunsOnTheParentThreadAndAnAsynchronousChildOnItsOwn)
{
    CRefPtr<CTestOp> parent = new CTestOp("P");
    CTestOp* syncChild = AddChildOp(*parent, "S");
    CTestOp* asyncChild = AddChildOp(*parent, "A");
    asyncChild->SetAsynchronous(true);
    CRefPtr<CTestOp> asyncChildHeld = CRefPtr<CTestOp>::FromBorrowed(asyncChild);

    ASSERT_EQ(S_OK, parent->Run(true));
    ASSERT_TRUE(parent->Wait(kLongWaitMs));
    ASSERT_TRUE(asyncChild->Wait(kLongWaitMs));

    EXPECT_EQ(parent->RunThread(), syncChild->RunThread());
    EXPECT_NE(parent->RunThread(), asyncChild->RunThread());
    EXPECT_NE(std::this_thread::get_id(), parent->RunThread());
}

TEST_F(OpTest, WaitOnANewRunWaitsForThatRun)
{
    CRefPtr<CTestOp> op = new CTestOp("Again");
    EXPECT_TRUE(op->Wait(0));
    ASSERT_EQ(S_OK, op->Run(false));
    EXPECT_TRUE(op->Wait(0));

    op->CloseGate();
    ASSERT_EQ(S_OK, op->Run(true));
    EXPECT_FALSE(op->Wait(30));
    op->OpenGate();
    EXPECT_TRUE(op->Wait(kLongWaitMs));
    EXPECT_EQ(2, op->m_runs);
}

TEST_F(OpTest, CancelOnAFinishedOpDoesNothing)
{
    CRefPtr<CTestOp> op = new CTestOp("Done");
    op->SetObserver(m_observer.Get());
    g_callbackCalls = 0;
    op->SetCancelCallback(&RecordCallback);
    ASSERT_EQ(S_OK, op->Run(false));

    EXPECT_EQ(S_OK, op->Cancel(0));

    EXPECT_EQ(0u, m_observer->Count("cancel"));
    EXPECT_EQ(0, g_callbackCalls);
}

TEST_F(OpTest, CancelStopsWorkThatHonoursItAndCompletesTheChildrenWithoutRunningThem)
{
    CRefPtr<CTestOp> op = new CTestOp("Long");
    op->m_workUntilCancelled = true;
    op->SetObserver(m_observer.Get());
    CTestOp* child = AddChildOp(*op, "A");
    child->SetObserver(m_observer.Get());
    g_callbackCalls = 0;
    op->SetCancelCallback(&RecordCallback);
    ASSERT_EQ(S_OK, op->Run(true));
    ASSERT_TRUE(Eventually([&] { return op->m_working.load(); }));

    EXPECT_EQ(S_OK, op->Cancel(kLongWaitMs));

    EXPECT_FALSE(op->IsRunning());
    EXPECT_TRUE(op->IsFinished());
    EXPECT_EQ(1u, m_observer->Count("cancel", op.Get()));
    EXPECT_EQ(1u, m_observer->Count("cancel", child));
    EXPECT_EQ(1, g_callbackCalls);
    EXPECT_TRUE(op->WaitForThread(kLongWaitMs));
    EXPECT_EQ(0, child->m_runs);
    EXPECT_EQ(1u, m_observer->Count("complete", op.Get()));
    EXPECT_EQ(1u, m_observer->Count("complete", child));
}

TEST_F(OpTest, CancelReportsFailureWhenTheThreadDoesNotStopInTimeAndNeverKillsIt)
{
    CRefPtr<CTestOp> op = new CTestOp("Stubborn");
    op->m_ignoreCancelMs = 300;
    op->SetObserver(m_observer.Get());
    ASSERT_EQ(S_OK, op->Run(true));
    ASSERT_TRUE(Eventually([&] { return op->m_working.load(); }));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(E_FAIL, op->Cancel(20));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));

    // The work runs to its end and the op still completes.
    EXPECT_TRUE(op->WaitForThread(kLongWaitMs));
    EXPECT_EQ(1u, m_observer->Count("complete", op.Get()));
}

TEST_F(OpTest, DestroyingARunningOpCancelsIt)
{
    CRefPtr<CTestOp> op = new CTestOp("Dropped");
    op->SetRunning(true);
    op->SetObserver(m_observer.Get());

    op.Release();

    EXPECT_EQ(1u, m_observer->Count("cancel"));
}
} // namespace
