#include "device/DeviceCommandMonitor.h"
#include "device/tests/FakeScanComm.h"
#include "shared/system/tests/RaisedError.h"
#include "shared/system/tests/ScratchSystem.h"
#include "shared/system/tests/TestRegistry.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <future>
#include <regex>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr const char* kSeparator = "\r\n----------------------------------------\r\n\r\n";
constexpr const char* kUsbTopic = "Scanner.UsbTransferError";

DeviceCommand ImagerSet()
{
    return DeviceCommand::Make(0x1A);
}

std::string ZeroParams()
{
    std::string out;
    for (int i = 0; i < 18; ++i)
    {
        out += " 0,";
    }
    return out;
}

// True when the monitor's command lock can be taken by another thread within a second.
bool LockIsFree(CDeviceCommandMonitor& monitor)
{
    auto done = std::async(std::launch::async, [&] { monitor.Command(ImagerSet(), 0, "probe"); });
    return done.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
}

class DeviceCommandMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_monitor->SetScanComm(m_comm);
        m_monitor->Initialize();
    }

    std::string WriteLog(bool packets, bool texts, bool times)
    {
        const std::string path = m_scratch.Folder() + "/written.log";
        std::remove(path.c_str());
        m_monitor->WriteCommandLog(path.c_str(), packets, texts, times);
        return CScratchSystem::ReadFile(path);
    }

    CScratchSystem m_scratch;
    CRefPtr<CFakeScanComm> m_comm = new CFakeScanComm();
    CRefPtr<CDeviceCommandMonitor> m_monitor = new CDeviceCommandMonitor();
};

TEST_F(DeviceCommandMonitorTest, WritesTheGoldenCommandLog)
{
    m_monitor->Command(ImagerSet(), 0, "Setting the imager");
    const std::string expected = std::string(kSeparator) +
                                 "NULL command. \r\n\r\nDeviceCommandMonitor initialized!\r\n" +
                                 "MAGIC NUMBER:0x0\tINFO#:0x0\r\nPARAMS: 0x" + ZeroParams() + kSeparator +
                                 "COMMAND: 0x1A. \r\n\r\nSetting the imager\r\n" +
                                 "MAGIC NUMBER:0xBEEF\tINFO#:0x0\r\nPARAMS: 0x" + ZeroParams();
    EXPECT_EQ(expected, WriteLog(true, true, false));
    EXPECT_EQ(0u, m_monitor->GetQueueLength());
    // The texts alone, and the local time of each entry.
    m_monitor->Command(ImagerSet(), 0, "%s%n printed as it is");
    const std::string timed = WriteLog(false, true, true);
    EXPECT_TRUE(std::regex_search(
        timed, std::regex("COMMAND: 0x1A\\.  \\d{1,2}-\\d{1,2}-\\d{4}  \\d\\d:\\d\\d:\\d\\d\\.\\d+"
                          "\r\n\r\n%s%n printed as it is\r\n$")))
        << timed;
}

TEST_F(DeviceCommandMonitorTest, AFailedExchangeIsReportedAndNeverThrown)
{
    struct SCase
    {
        const char* name;
        std::function<void()> arrange;
        DeviceCommand packet;
        const char* cause;
    };
    DeviceCommand imagerRun = DeviceCommand::Make(0x1B);
    const std::vector<SCase> cases = {
        {"no comm", [&] { m_monitor->SetScanComm(nullptr); }, ImagerSet(),
         "No ScanComm was attached to the DeviceCommandMonitor!!!"},
        {"imager run", [] {}, imagerRun,
         "IMAGER_RUN command illegally passed through 'CommandResponse()'. Use StartImaging() instead."},
        {"usb failure", [&] { m_comm->FailWith("the pipe stalled"); }, ImagerSet(), "the pipe stalled"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::size_t reported = m_scratch.Errors().Handled().size();
        m_monitor->SetScanComm(m_comm);
        m_comm->FailWith("");
        c.arrange();
        const std::size_t queued = m_monitor->GetQueueLength();
        DeviceCommand reply;
        EXPECT_NO_THROW(m_monitor->CommandResponse(c.packet, &reply, 0, "asked"));
        const std::vector<SHandledError> handled = m_scratch.Errors().Handled();
        ASSERT_EQ(reported + 1, handled.size());
        EXPECT_EQ(kUsbTopic, handled.back().topic);
        EXPECT_EQ(eSeverityExplain, handled.back().severity);
        EXPECT_EQ(c.cause, handled.back().rootMessage);
        EXPECT_EQ(queued, m_monitor->GetQueueLength());
        m_monitor->SetScanComm(m_comm);
        m_comm->FailWith("");
        EXPECT_TRUE(LockIsFree(*m_monitor));
    }
    // Nothing that failed reached the device.
    for (const DeviceCommand& sent : m_comm->Sent())
    {
        EXPECT_NE(0x1B, sent.Type());
    }
}

TEST_F(DeviceCommandMonitorTest, CheckedExchangesThrowWhatTheScannerRefused)
{
    struct SCase
    {
        const char* name;
        std::uint8_t info;
        std::uint8_t code;
        const char* failure;
        const char* message;
    };
    const std::vector<SCase> cases = {
        {"refused", 3, 0, "", "The scanner refused command 0x2F (reply code 3)."},
        {"reply to another command", 0, 0x17, "",
         "The scanner answered command 0x2F with a reply to command 0x17."},
        {"transfer failed", 0, 0, "the pipe stalled", "the pipe stalled"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::size_t reported = m_scratch.Errors().Handled().size();
        m_comm->AnswerWith(c.info, c.code);
        m_comm->FailWith(c.failure);
        DeviceCommand reply;
        const std::unique_ptr<CError> error =
            Raised([&] { m_monitor->Exchange(DeviceCommand::Make(0x2F), reply, "status"); });
        ASSERT_TRUE(error);
        EXPECT_EQ(c.message, std::string(error->GetRootCause()->GetMessage()));
        EXPECT_EQ(reported, m_scratch.Errors().Handled().size());
    }
    m_comm->FailWith("the pipe stalled");
    EXPECT_TRUE(Raised([&] { m_monitor->SendCommand(DeviceCommand::Make(0x17), "go"); }));
}

TEST_F(DeviceCommandMonitorTest, StartImagingThrowsAndLeavesTheLockFree)
{
    const std::unique_ptr<CError> error =
        Raised([&] { m_monitor->StartImaging(ImagerSet(), nullptr, 0, "start"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(std::string("Error in CommandResponse()"), error->GetMessage());
    EXPECT_EQ(std::string("Generic Command/Response illegally passed through 'StartImaging()'. Use "
                          "CommandResponse() instead."),
              error->GetRootCause()->GetMessage());
    m_monitor->SetScanComm(nullptr);
    EXPECT_TRUE(Raised([&] { m_monitor->StartImaging(DeviceCommand::Make(0x1B), nullptr, 0, "start"); }));
    m_monitor->SetScanComm(m_comm);
    EXPECT_TRUE(LockIsFree(*m_monitor));
    // The run command itself goes through and is logged.
    m_monitor->StartImaging(DeviceCommand::Make(0x1B), nullptr, 0, "imaging");
    EXPECT_EQ(0x1B, m_comm->Sent().back().Type());
    EXPECT_NE(std::string::npos, WriteLog(false, true, false).find("COMMAND: 0x1B. \r\n\r\nimaging"));
}

TEST_F(DeviceCommandMonitorTest, WriteThroughWritesEveryEntryAtOnce)
{
    const std::string path = m_scratch.Folder() + "/through.log";
    m_monitor->SetLogFileName(path);
    m_monitor->SetWriteThrough(true);
    m_monitor->Command(ImagerSet(), 0, "written at once");
    EXPECT_EQ(0u, m_monitor->GetQueueLength());
    EXPECT_NE(std::string::npos,
              CScratchSystem::ReadFile(path).find("written at once\r\nMAGIC NUMBER:0xBEEF"));
    // A status change is written without a packet.
    m_monitor->OnStatusChange(PanStatusHeader(0x0100));
    const std::string log = CScratchSystem::ReadFile(path);
    EXPECT_NE(std::string::npos, log.find("HomeSense=1, Stalled=0.\r\n"));
    EXPECT_EQ(log.size() - 1, log.rfind('\n'));
}

TEST_F(DeviceCommandMonitorTest, TheQueueIsBoundedForCommandsAndPanStatusAlike)
{
    m_monitor->SetQueueLimit(3);
    for (int i = 0; i < 4; ++i)
    {
        m_monitor->Command(ImagerSet(), 0, FormatText("command %d", i).c_str());
    }
    for (std::uint16_t word : {0x0002, 0x0000, 0x0002})
    {
        m_monitor->OnStatusChange(PanStatusHeader(word));
    }
    EXPECT_EQ(3u, m_monitor->GetQueueLength());
    const std::string log = WriteLog(false, true, false);
    EXPECT_EQ(std::string::npos, log.find("command 3"));
    EXPECT_NE(std::string::npos, log.find("InMotion=0"));
}

TEST_F(DeviceCommandMonitorTest, PanStatusChangesAreLoggedOnce)
{
    struct SStep
    {
        std::uint16_t word;
        const char* logged;
    };
    // Bit 14 takes part in the change test but is not printed; bits outside the mask are ignored.
    const std::vector<SStep> steps = {
        {0x0002, "InMotion=1, Dir=0, HomeSense=0, Stalled=0."},
        {0x0003, nullptr},
        {0x4002, "InMotion=1, Dir=0, HomeSense=0, Stalled=0."},
        {0x2182, "InMotion=1, Dir=1, HomeSense=1, Stalled=1."},
        {0x2182, nullptr},
    };
    WriteLog(false, false, false);
    for (const SStep& step : steps)
    {
        m_monitor->OnStatusChange(PanStatusHeader(step.word));
        const std::string log = WriteLog(false, true, false);
        if (step.logged)
        {
            EXPECT_NE(std::string::npos, log.find(std::string("PANDRIVE STATUS CHANGED: ") + step.logged))
                << log;
        }
        else
        {
            EXPECT_TRUE(log.empty()) << log;
        }
    }
}

TEST_F(DeviceCommandMonitorTest, PollingIsBoundedByTheClock)
{
    const std::unique_ptr<CError> error = Raised([&] { m_monitor->PollForScannerStatus(0, 150); });
    ASSERT_TRUE(error);
    EXPECT_EQ(std::string("CDeviceCommandMonitor::PollForScannerStatus() timed out"), error->GetMessage());
    // Each status request takes 300 ms: the time-out counts them too, not only the pauses.
    m_comm->SetStatusDelay(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Raised([&] { m_monitor->PollForScannerStatus(200, 150); }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(700));
    m_comm->SetStatusDelay(std::chrono::milliseconds(0));
    m_comm->SetHeader(PanStatusHeader(0));
    EXPECT_TRUE(m_monitor->PollForScannerStatus(5000, 150));
}

TEST_F(DeviceCommandMonitorTest, TheLogGoesToTheLogFolderAndNeverToTheWorkingDirectory)
{
    m_monitor->Command(ImagerSet(), 0, "to the log folder");
    m_monitor->WriteCommandLog(nullptr, true, true, true);
    EXPECT_NE(std::string::npos,
              CScratchSystem::ReadFile(m_scratch.LogFolder() + "/COMMAND.LOG").find("to the log folder"));

    // Without a log folder the entries wait for one.
    m_scratch.System().GetPathManager()->SetPath(2, "", false);
    const std::string cwdLog = std::filesystem::current_path() / "COMMAND.LOG";
    const bool existed = std::filesystem::exists(cwdLog);
    m_monitor->Command(ImagerSet(), 0, "kept");
    m_monitor->WriteCommandLog(nullptr, true, true, true);
    EXPECT_EQ(existed, std::filesystem::exists(cwdLog));
    EXPECT_FALSE(std::filesystem::exists("/COMMAND.LOG"));
    EXPECT_EQ(1u, m_monitor->GetQueueLength());
    EXPECT_EQ("Scanner.DeviceCommandMonitor", m_scratch.Errors().Handled().back().topic);
}

TEST_F(DeviceCommandMonitorTest, AFullDiskLeavesTheLogAndTheQueueAsTheyWere)
{
    const std::string path = m_scratch.Folder() + "/full.log";
    m_monitor->WriteCommandLog(path.c_str(), true, true, true);
    const std::string before = CScratchSystem::ReadFile(path);
    ASSERT_FALSE(before.empty());
    for (int i = 0; i < 50; ++i)
    {
        m_monitor->Command(ImagerSet(), 0, "an entry that does not fit");
    }
    const pid_t child = ::fork();
    if (child == 0)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{before.size() + 100, before.size() + 100};
        ::setrlimit(RLIMIT_FSIZE, &size);
        m_monitor->WriteCommandLog(path.c_str(), true, true, true);
        ::_exit(m_monitor->GetQueueLength() == 50 && CScratchSystem::ReadFile(path) == before ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(before, CScratchSystem::ReadFile(path));
}
} // namespace
