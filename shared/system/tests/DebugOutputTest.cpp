#include "framework/ui_framework/tests/OpTestSupport.h"

#include "framework/ui_framework/NonRecordableOp.h"
#include "framework/ui_framework/NonSyncEvt.h"
#include "framework/ui_framework/ProgressEvt.h"
#include "shared/system/DebugOutput.h"
#include "shared/system/System.h"

#include <gtest/gtest.h>

using namespace optest;

namespace
{
class DebugOutputTest : public ::testing::Test
{
protected:
    DebugOutputTest() { m_output->SetListener(&m_listener); }

    CScopedOpRegistry m_registry;
    CRefPtr<CDebugOutput> m_output = new CDebugOutput();
    CRecordingListener m_listener;
};

class CSkippedOp : public CNonRecordableOp
{
public:
    HRESULT RunImp() override { return S_OK; }
};

// Throws from every call, as a failing log writer would.
class CThrowingListener : public IDebugOutputListener
{
public:
    void OnOutput(std::uint32_t, const char*) override { Fail(); }
    void OnRecordAction(const char*, const char*) override { Fail(); }
    void OnRecordCheckpoint(const char*, const char*) override { Fail(); }
    void OnRecordComment(const char*, const char*) override { Fail(); }
    void OnRecordOp(IOp*) override { Fail(); }
    void OnRecordEvent(IEvent*) override { Fail(); }
    void OnRecordStateChange(IState*, IState*) override { Fail(); }

private:
    static void Fail() { throw NewError<CError>(nullptr, "Test", __LINE__, "Log writer failed."); }
};

TEST_F(DebugOutputTest, TextRecordsReachTheListenerFormattedWithTheirFirstArgument)
{
    m_output->Output(0xFFFFFFFFu, "value %d", 1);
    m_output->RecordAction("State.Apply.FAIL.INACTIVE", "state %s", "Scan");
    m_output->RecordCheckpoint("Model.Load.Complete", "%d elements", 3);
    m_output->RecordComment("OpRunner", "**** STOPPING OP RUNNER: %s", "Operation Runner");

    const std::vector<CRecordingListener::SRecord> records = m_listener.Records();
    ASSERT_EQ(4u, records.size());
    EXPECT_EQ("output", records[0].kind);
    EXPECT_EQ("4294967295", records[0].name);
    EXPECT_EQ("value 1", records[0].text);
    EXPECT_EQ("State.Apply.FAIL.INACTIVE", records[1].name);
    EXPECT_EQ("state Scan", records[1].text);
    EXPECT_EQ("checkpoint", records[2].kind);
    EXPECT_EQ("3 elements", records[2].text);
    EXPECT_EQ("OpRunner", records[3].name);
    EXPECT_EQ("**** STOPPING OP RUNNER: Operation Runner", records[3].text);
}

TEST_F(DebugOutputTest, NullFormatOrNoListenerRecordsNothing)
{
    m_output->Output(1, nullptr);
    m_output->RecordAction("a", nullptr);
    m_output->RecordCheckpoint("c", nullptr);
    m_output->RecordComment("n", nullptr);
    EXPECT_TRUE(m_listener.Records().empty());

    m_output->SetListener(nullptr);
    m_output->RecordComment("n", "dropped");
    CRefPtr<CTestOp> op = new CTestOp("Dropped");
    m_output->RecordOp(op.Get());
    EXPECT_TRUE(m_listener.Records().empty());
}

TEST_F(DebugOutputTest, LongTextIsCutTo4095Characters)
{
    const std::string text(5000, 'x');

    m_output->RecordComment("Long", "%s", text.c_str());

    const std::vector<CRecordingListener::SRecord> records = m_listener.Records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(text.substr(0, 4095), records[0].text);
}

TEST_F(DebugOutputTest, NonRecordableOpsAndProgressEventsAreSkipped)
{
    CRefPtr<CTestOp> op = new CTestOp("Recorded");
    CRefPtr<CSkippedOp> skipped = new CSkippedOp();
    CRefPtr<CNonSyncEvt> event = new CNonSyncEvt(44, "Posted");
    CRefPtr<CProgressEvt> progress = new CProgressEvt("Working");

    m_output->RecordOp(op.Get());
    m_output->RecordOp(op.Get());
    m_output->RecordOp(skipped.Get());
    m_output->RecordEvent(event.Get());
    m_output->RecordEvent(progress.Get());
    m_output->RecordStateChange(nullptr, nullptr);

    EXPECT_EQ(2u, m_listener.Count("op"));
    EXPECT_EQ(1u, m_listener.Count("event"));
    EXPECT_EQ(1u, m_listener.Count("state"));
}

TEST_F(DebugOutputTest, ListenerFailuresAreReportedForRecordsAndRaisedForTexts)
{
    CThrowingListener throwing;
    m_output->SetListener(&throwing);
    CRefPtr<CTestOp> op = new CTestOp("Recorded");

    m_output->RecordOp(op.Get());

    const SHandledError reported = m_registry.Errors().Find("Error in method CDebugOutput::RecordOp()");
    ASSERT_EQ(2u, reported.chain.size());
    EXPECT_EQ("Log writer failed.", reported.chain[1]);
    EXPECT_EQ(eSeverityBug, reported.severity);
    EXPECT_EQ("Internal.Log", reported.topic);
    EXPECT_EQ("DebugOutput", reported.file);

    CError* raised = nullptr;
    try
    {
        m_output->RecordComment("Logic.Undo", "Undoing Op: %s.", "Paint");
    }
    catch (CError* error)
    {
        raised = error;
    }
    ASSERT_NE(nullptr, raised);
    EXPECT_NE(nullptr, dynamic_cast<CDebugOutputError*>(raised));
    EXPECT_STREQ("CDebugOutputError", raised->GetKey());
    EXPECT_STREQ("Attempted to record a comment for area \"Logic.Undo\"", raised->GetMessage());
    ASSERT_NE(nullptr, raised->GetInnerError());
    EXPECT_STREQ("Log writer failed.", raised->GetInnerError()->GetMessage());
    delete raised;
}

// An op runs on even when its record cannot be written.
TEST_F(DebugOutputTest, AFailingListenerDoesNotStopAnOp)
{
    CThrowingListener throwing;
    m_output->SetListener(&throwing);
    m_registry.System().SetDebugOutput(m_output.Get());
    CRefPtr<CTestOp> op = new CTestOp("Runs");

    EXPECT_EQ(S_OK, op->Run(false));

    EXPECT_EQ(1, op->m_runs);
    m_output->SetListener(nullptr);
}

TEST(DebugOutputRegistryTest, InitializeCreatesTheDebugOutput)
{
    CRefPtr<CSystem> system = new CSystem();
    SystemSetCurrentRegistry(system.Get());
    EXPECT_FALSE(SystemGetDebugOutput());

    system->Initialize();

    EXPECT_NE(nullptr, dynamic_cast<CDebugOutput*>(system->GetDebugOutput().Get()));
    EXPECT_EQ(system->GetDebugOutput().Get(), SystemGetDebugOutput().Get());
    SystemSetCurrentRegistry(nullptr);
}
} // namespace
