#include "framework/ui_framework/tests/OpTestSupport.h"

#include "framework/ui_framework/OpCompleteOp.h"
#include "framework/ui_framework/OpRunner.h"

#include <gtest/gtest.h>

using namespace optest;

namespace
{
class OpRunnerTest : public ::testing::Test
{
protected:
    ~OpRunnerTest() override
    {
        // The runner and its completion op hold each other until the runner is stopped.
        if (m_runner)
        {
            m_runner->Cancel(kLongWaitMs);
        }
    }

    // Only the completion op is left once every op handed over has been removed.
    bool OnlyCompletionOpLeft()
    {
        return m_runner->GetChildCount() == 1 && dynamic_cast<COpCompleteOp*>(m_runner->GetChild(0));
    }

    // Completes an undoable op under the runner and waits until the runner has removed it.
    CRefPtr<CTestUndoableOp> RunUndoable(const char* name, const char* descriptor, HRESULT result = S_OK)
    {
        CRefPtr<CTestUndoableOp> op = new CTestUndoableOp(name, descriptor);
        op->m_result = result;
        m_runner->AddAndRun(op.Get());
        EXPECT_TRUE(Eventually([&] { return OnlyCompletionOpLeft(); }));
        return op;
    }

    CScopedOpRegistry m_registry;
    CRefPtr<COpRunner> m_runner = new COpRunner();
    CRefPtr<CRecordingObserver> m_observer = new CRecordingObserver();
};

TEST_F(OpRunnerTest, StartsWithItsCompletionOpRunning)
{
    EXPECT_EQ(COpRunner::kId, m_runner->GetId());
    EXPECT_STREQ("Operation Runner", m_runner->GetName());
    ASSERT_TRUE(OnlyCompletionOpLeft());
    auto* completionOp = dynamic_cast<COpCompleteOp*>(m_runner->GetChild(0));
    EXPECT_EQ(COpCompleteOp::kId, completionOp->GetId());
    EXPECT_TRUE(completionOp->IsRunning());
    EXPECT_EQ(COpRunner::kDefaultLimit, m_runner->GetUndoLimit());
    EXPECT_EQ(COpRunner::kDefaultLimit, m_runner->GetRedoLimit());
}

TEST_F(OpRunnerTest, MissingOpIsRefusedWithoutReport)
{
    EXPECT_EQ(kMissingOp, m_runner->AddAndRun(nullptr));
    EXPECT_TRUE(OnlyCompletionOpLeft());
    EXPECT_TRUE(m_registry.Errors().Handled().empty());
}

TEST_F(OpRunnerTest, SynchronousOpReturnsItsResultThenIsRemovedAndGetsItsObserverBack)
{
    CRefPtr<CTestOp> op = new CTestOp("Sync");
    op->m_result = S_FALSE;
    op->m_outputValue = 5;
    op->SetObserver(m_observer.Get());

    EXPECT_EQ(S_FALSE, m_runner->AddAndRun(op.Get()));

    EXPECT_EQ(1u, m_observer->Count("complete", op.Get()));
    EXPECT_TRUE(Eventually([&] { return OnlyCompletionOpLeft(); }));
    EXPECT_TRUE(Eventually([&] { return op->GetObserver() == m_observer.Get(); }));
    EXPECT_EQ(1, op->m_runs);
}

TEST_F(OpRunnerTest, AsynchronousOpReturnsAtOnceAndIsRemovedAfterItsObserverWasTold)
{
    CRefPtr<CTestOp> op = new CTestOp("Async");
    op->m_outputValue = 9;
    op->SetAsynchronous(true);
    op->CloseGate();
    op->SetObserver(m_observer.Get());

    EXPECT_EQ(S_OK, m_runner->AddAndRun(op.Get()));
    EXPECT_EQ(2u, m_runner->GetChildCount());
    EXPECT_EQ(static_cast<IOpObserver*>(m_runner.Get()), op->GetObserver());
    op->OpenGate();

    ASSERT_TRUE(Eventually([&] { return OnlyCompletionOpLeft(); }));
    const std::vector<CRecordingObserver::SEvent> events = m_observer->Events();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ("complete", events[0].kind);
    EXPECT_EQ(op.Get(), events[0].op);
    EXPECT_EQ(9, events[0].output);
    EXPECT_TRUE(Eventually([&] { return op->GetObserver() == m_observer.Get(); }));
}

TEST_F(OpRunnerTest, OpsSharingAnIdEachReachTheirOwnObserver)
{
    CRefPtr<CRecordingObserver> otherObserver = new CRecordingObserver();
    CRefPtr<CTestOp> first = new CTestOp("Same", nullptr, 777);
    CRefPtr<CTestOp> second = new CTestOp("Same", nullptr, 777);
    first->SetObserver(m_observer.Get());
    second->SetObserver(otherObserver.Get());
    for (CTestOp* op : {first.Get(), second.Get()})
    {
        op->SetAsynchronous(true);
        op->CloseGate();
        ASSERT_EQ(S_OK, m_runner->AddAndRun(op));
    }
    first->OpenGate();
    second->OpenGate();

    ASSERT_TRUE(Eventually([&] { return OnlyCompletionOpLeft(); }));
    EXPECT_EQ(1u, m_observer->Count("complete", first.Get()));
    EXPECT_EQ(0u, m_observer->Count("complete", second.Get()));
    EXPECT_EQ(1u, otherObserver->Count("complete", second.Get()));
    EXPECT_EQ(0u, otherObserver->Count("complete", first.Get()));
    EXPECT_TRUE(Eventually([&] { return second->GetObserver() == otherObserver.Get(); }));
    EXPECT_EQ(m_observer.Get(), first->GetObserver());
}

TEST_F(OpRunnerTest, DirectChildrenOfAnOpAreObservedToo)
{
    CRefPtr<CTestOp> parent = new CTestOp("P");
    CRefPtr<CTestOp> child = new CTestOp("C");
    parent->AddChild(child.Get());
    child->SetObserver(m_observer.Get());

    EXPECT_EQ(S_OK, m_runner->AddAndRun(parent.Get()));

    EXPECT_EQ(1u, m_observer->Count("complete", child.Get()));
    ASSERT_TRUE(Eventually([&] { return OnlyCompletionOpLeft(); }));
    EXPECT_TRUE(Eventually([&] { return child->GetObserver() == m_observer.Get(); }));
    EXPECT_EQ(nullptr, parent->GetObserver());
}

TEST_F(OpRunnerTest, CancelIsPassedOnToTheOpsObserver)
{
    CRefPtr<CTestOp> op = new CTestOp("Long");
    op->m_workUntilCancelled = true;
    op->SetAsynchronous(true);
    op->SetObserver(m_observer.Get());
    ASSERT_EQ(S_OK, m_runner->AddAndRun(op.Get()));
    ASSERT_TRUE(Eventually([&] { return op->m_working.load(); }));

    EXPECT_EQ(S_OK, op->Cancel(kLongWaitMs));

    EXPECT_EQ(1u, m_observer->Count("cancel", op.Get()));
    EXPECT_TRUE(Eventually([&] { return OnlyCompletionOpLeft(); }));
}

TEST_F(OpRunnerTest, UndoListKeepsTheNewestUpToItsLimit)
{
    for (int i = 1; i <= 16; ++i)
    {
        const std::string name = "Op" + std::to_string(i);
        RunUndoable(name.c_str(), ("Undo " + name).c_str());
    }

    EXPECT_TRUE(m_runner->CanUndo());
    EXPECT_EQ("Undo Op16", m_runner->GetUndoDescriptor());
    int undone = 0;
    while (m_runner->Undo(false) == S_OK)
    {
        ++undone;
    }
    EXPECT_EQ(15, undone);
    EXPECT_FALSE(m_runner->CanUndo());
    EXPECT_EQ("", m_runner->GetUndoDescriptor());
    EXPECT_EQ(kMissingOp, m_runner->Undo(false));
}

TEST_F(OpRunnerTest, UndoTakesTheNewestOpFirstAndTellsNobodyElse)
{
    CRefPtr<CTestUndoableOp> older = RunUndoable("Older", "Undo Older");
    CRefPtr<CTestUndoableOp> newer = RunUndoable("Newer", "Undo Newer");

    EXPECT_EQ(S_OK, m_runner->Undo(false));

    EXPECT_EQ(1, newer->m_undos);
    EXPECT_EQ(0, older->m_undos);
    EXPECT_EQ("Undo Older", m_runner->GetUndoDescriptor());
}

TEST_F(OpRunnerTest, UndoLimitZeroDisablesUndo)
{
    RunUndoable("Op", "Undo Op");
    EXPECT_EQ(0, m_runner->SetUndoLimit(0));

    EXPECT_FALSE(m_runner->CanUndo());
    EXPECT_EQ(kMissingOp, m_runner->Undo(false));
    EXPECT_EQ("", m_runner->GetUndoDescriptor());
}

TEST_F(OpRunnerTest, FailedUndoableOpIsNotOfferedForUndo)
{
    CRefPtr<CTestUndoableOp> op = RunUndoable("Failing", "Undo Failing", E_FAIL);

    EXPECT_FALSE(m_runner->CanUndo());
    EXPECT_EQ(kMissingOp, m_runner->Undo(false));
    EXPECT_EQ(0, op->m_undos);
}

TEST_F(OpRunnerTest, FailedUndoStepStillLeavesTheList)
{
    CRefPtr<CTestUndoableOp> op = RunUndoable("Op", "Undo Op");
    op->m_undoResult = E_FAIL;

    EXPECT_EQ(E_FAIL, m_runner->Undo(false));

    EXPECT_FALSE(m_runner->CanUndo());
    EXPECT_FALSE(m_runner->CanRedo());
}

TEST_F(OpRunnerTest, AsynchronousUndoReturnsAtOnceAndRunsOnItsOwnThread)
{
    CRefPtr<CTestUndoableOp> op = RunUndoable("Op", "Undo Op");
    op->m_undoDelayMs = 20;

    EXPECT_EQ(S_OK, m_runner->Undo(true));

    EXPECT_FALSE(m_runner->CanUndo());
    ASSERT_TRUE(Eventually([&] { return op->m_undos.load() == 1; }));
    EXPECT_TRUE(Eventually([&] { return op->UndoThread() != std::thread::id(); }));
    EXPECT_NE(std::this_thread::get_id(), op->UndoThread());
}

TEST_F(OpRunnerTest, OnlyRedoableOpsReachTheRedoList)
{
    RunUndoable("Plain", "Undo Plain");
    ASSERT_EQ(S_OK, m_runner->Undo(false));
    EXPECT_FALSE(m_runner->CanRedo());
    EXPECT_EQ(kMissingOp, m_runner->Redo(false));

    CRefPtr<CTestRedoableOp> op = new CTestRedoableOp("Twice");
    m_runner->AddAndRun(op.Get());
    ASSERT_TRUE(Eventually([&] { return OnlyCompletionOpLeft(); }));
    // The op no longer points at the runner once it was removed; undoing through the runner must
    // still bring it onto the redo list.
    ASSERT_NE(static_cast<IOpObserver*>(m_runner.Get()), op->GetObserver());
    ASSERT_EQ(S_OK, m_runner->Undo(false));
    EXPECT_TRUE(m_runner->CanRedo());
    EXPECT_EQ("Redo Twice", m_runner->GetRedoDescriptor());

    EXPECT_EQ(S_OK, m_runner->Redo(false));

    EXPECT_EQ(1, op->m_redos);
    EXPECT_FALSE(m_runner->CanRedo());
    EXPECT_EQ("Undo Redoable", m_runner->GetUndoDescriptor());
    EXPECT_NE(static_cast<IOpObserver*>(m_runner.Get()), op->GetObserver());
}

TEST_F(OpRunnerTest, StopCancelsRunningOpsEmptiesTheHistoryAndARestartRunsAgain)
{
    RunUndoable("Op", "Undo Op");
    CRefPtr<CTestOp> op = new CTestOp("Long");
    op->m_workUntilCancelled = true;
    op->SetAsynchronous(true);
    op->SetObserver(m_observer.Get());
    ASSERT_EQ(S_OK, m_runner->AddAndRun(op.Get()));
    ASSERT_TRUE(Eventually([&] { return op->m_working.load(); }));
    CRefPtr<COpCompleteOp> firstCompletionOp =
        CRefPtr<COpCompleteOp>::FromBorrowed(dynamic_cast<COpCompleteOp*>(m_runner->GetChild(0)));
    ASSERT_TRUE(firstCompletionOp);

    EXPECT_EQ(S_OK, m_runner->Cancel(kLongWaitMs));

    EXPECT_EQ(0u, m_runner->GetChildCount());
    EXPECT_EQ(1u, m_observer->Count("cancel", op.Get()));
    EXPECT_EQ(m_observer.Get(), op->GetObserver());
    EXPECT_FALSE(m_runner->CanUndo());
    EXPECT_TRUE(op->WaitForThread(kLongWaitMs));

    CRefPtr<CTestOp> next = new CTestOp("Next");
    EXPECT_EQ(S_OK, m_runner->AddAndRun(next.Get()));
    EXPECT_EQ(1, next->m_runs);
    ASSERT_TRUE(Eventually([&] { return OnlyCompletionOpLeft(); }));
    EXPECT_NE(static_cast<IComposite*>(firstCompletionOp.Get()), m_runner->GetChild(0));
    EXPECT_FALSE(firstCompletionOp->IsRunning());
}

TEST_F(OpRunnerTest, DestroyingTheRunnerWritesItsStopComments)
{
    m_runner->Cancel(kLongWaitMs);
    m_runner.Release();

    std::vector<std::string> comments;
    for (const CRecordingListener::SRecord& record : m_registry.Listener().Records())
    {
        if (record.kind == "comment" && record.name == "OpRunner")
        {
            comments.push_back(record.text);
        }
    }
    const std::vector<std::string> expected = {"**** STOPPING OP RUNNER: Operation Runner",
                                               "**** OP RUNNER STOPPED! Operation Runner"};
    EXPECT_EQ(expected, comments);
}

// Many ops from several threads at once, synchronous and asynchronous, with and without children,
// all of one id: each runs exactly once, each observer hears of its own op exactly once, and the
// runner ends with nothing left but its completion op.
TEST_F(OpRunnerTest, ManyConcurrentOpsRunOnceAndAreAllRemoved)
{
    constexpr int kThreads = 8;
    constexpr int kOpsPerThread = 40;
    struct SCase
    {
        CRefPtr<CTestOp> op;
        CRefPtr<CTestOp> child;
        CRefPtr<CRecordingObserver> observer;
    };
    std::vector<std::vector<SCase>> cases(kThreads);
    for (int t = 0; t < kThreads; ++t)
    {
        for (int i = 0; i < kOpsPerThread; ++i)
        {
            SCase item;
            item.op =
                (i % 5 == 0) ? new CTestUndoableOp("Stress", "Undo Stress", 700) : new CTestOp("Stress");
            item.op->SetAsynchronous(i % 2 == 0);
            item.observer = new CRecordingObserver();
            item.op->SetObserver(item.observer.Get());
            if (i % 3 == 0)
            {
                item.child = new CTestOp("Stress");
                item.op->AddChild(item.child.Get());
            }
            cases[t].push_back(item);
        }
    }

    std::atomic<int> failedAdds{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (SCase& item : cases[t])
                {
                    if (FAILED(m_runner->AddAndRun(item.op.Get())))
                    {
                        ++failedAdds;
                    }
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }

    EXPECT_EQ(0, failedAdds);
    ASSERT_TRUE(Eventually([&] { return OnlyCompletionOpLeft(); }, 30000));
    for (const std::vector<SCase>& perThread : cases)
    {
        for (const SCase& item : perThread)
        {
            EXPECT_EQ(1, item.op->m_runs);
            EXPECT_EQ(1u, item.observer->Count("complete", item.op.Get()));
            EXPECT_EQ(1u, item.observer->Events().size());
            if (item.child)
            {
                EXPECT_EQ(1, item.child->m_runs);
            }
            EXPECT_TRUE(Eventually([&] { return item.op->GetObserver() == item.observer.Get(); }));
        }
    }
    EXPECT_TRUE(m_registry.Errors().Handled().empty());
}
} // namespace
