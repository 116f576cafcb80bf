#include "framework/ui_framework/tests/OpTestSupport.h"

#include <gtest/gtest.h>

using namespace optest;

namespace
{
class UndoableOpTest : public ::testing::Test
{
protected:
    std::vector<std::string> UndoComments()
    {
        std::vector<std::string> comments;
        for (const CRecordingListener::SRecord& record : m_registry.Listener().Records())
        {
            if (record.kind == "comment" && record.name == "Logic.Undo")
            {
                comments.push_back(record.text);
            }
        }
        return comments;
    }

    CScopedOpRegistry m_registry;
    CRefPtr<CRecordingObserver> m_observer = new CRecordingObserver();
};

TEST_F(UndoableOpTest, SynchronousUndoTellsTheObserverWithTheOutput)
{
    CRefPtr<CTestUndoableOp> op = new CTestUndoableOp("Paint");
    op->m_outputValue = 3;
    ASSERT_EQ(S_OK, op->Run(false));
    op->SetObserver(m_observer.Get());

    EXPECT_EQ(S_OK, op->Undo(false));

    EXPECT_EQ(1, op->m_undos);
    const std::vector<CRecordingObserver::SEvent> events = m_observer->Events();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ("undone", events[0].kind);
    EXPECT_EQ(op.Get(), events[0].op);
    EXPECT_EQ(3, events[0].output);
    EXPECT_EQ(std::vector<std::string>{"Undoing Op: Paint."}, UndoComments());
    EXPECT_EQ(std::this_thread::get_id(), op->UndoThread());
}

TEST_F(UndoableOpTest, FailedUndoStepIsReturnedAndNotReported)
{
    CRefPtr<CTestUndoableOp> op = new CTestUndoableOp("Paint");
    op->SetObserver(m_observer.Get());
    op->m_undoResult = E_ABORT;

    EXPECT_EQ(E_ABORT, op->Undo(false));

    EXPECT_TRUE(m_observer->Events().empty());
}

TEST_F(UndoableOpTest, DescriptorIsUndoUntilTheOpNamesIt)
{
    CRefPtr<CTestUndoableOp> plain = new CTestUndoableOp("Plain");
    CRefPtr<CTestUndoableOp> named = new CTestUndoableOp("Named", "Undo Smoothing");

    EXPECT_EQ("Undo", plain->GetUndoDescriptor());
    EXPECT_EQ("Undo Smoothing", named->GetUndoDescriptor());
}

TEST_F(UndoableOpTest, AsynchronousUndoRunsOnItsOwnThreadAndKeepsTheOpAlive)
{
    std::atomic<bool> destroyed{false};
    CRefPtr<CTestUndoableOp> op = new CTestUndoableOp("Paint");
    op->m_destroyed = &destroyed;
    op->m_undoDelayMs = 50;
    op->SetObserver(m_observer.Get());
    // Converted while the op is alive: the virtual base cannot be reached through a freed object.
    IOp* undoing = op.Get();

    EXPECT_EQ(S_OK, op->Undo(true));
    op.Release();

    EXPECT_FALSE(destroyed);
    ASSERT_TRUE(Eventually([&] { return destroyed.load(); }));
    EXPECT_EQ(1u, m_observer->Count("undone", undoing));
}

TEST_F(UndoableOpTest, UndoWithoutDebugOutputWritesNothing)
{
    m_registry.System().SetDebugOutput(nullptr);
    CRefPtr<CTestUndoableOp> op = new CTestUndoableOp("Paint");

    EXPECT_EQ(S_OK, op->Undo(false));

    EXPECT_EQ(1, op->m_undos);
    EXPECT_TRUE(UndoComments().empty());
}

TEST_F(UndoableOpTest, AsynchronousUndoWithoutFactoryIsReported)
{
    CRefPtr<CTestUndoableOp> op = new CTestUndoableOp("Paint");
    m_registry.System().SetPlatformFactory(nullptr);

    EXPECT_EQ(E_FAIL, op->Undo(true));

    EXPECT_EQ(0, op->m_undos);
    const SHandledError handled = m_registry.Errors().Find("CUndoableOp unable to perform an undo request.");
    ASSERT_EQ(2u, handled.chain.size());
    EXPECT_EQ("Unable to retrieve a Platform Factory from the System.", handled.chain[1]);
    EXPECT_EQ(eSeveritySilent, handled.severity);
    EXPECT_EQ("Logic.Undo", handled.topic);
    EXPECT_EQ("UndoableOp", handled.file);
}
} // namespace
