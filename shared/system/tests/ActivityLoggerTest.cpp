#include "shared/system/ActivityLogger.h"

#include "framework/ui_framework/Event.h"
#include "framework/ui_framework/IState.h"
#include "framework/ui_framework/Op.h"
#include "framework/ui_framework/RefIdentifiable.h"
#include "shared/system/IDebugOutput.h"
#include "shared/system/SystemDashboard.h"
#include "shared/system/SystemDashboardXmlWriter.h"
#include "shared/system/XmlWriter.h"
#include "shared/system/XmlWriterBufferTarget.h"
#include "shared/system/tests/ScratchSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace
{
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

class CNamedOp : public virtual COp
{
public:
    CNamedOp(std::int32_t id, const char* name) : CRefIdentifiable(id, name) {}
    HRESULT RunImp() override { return S_OK; }
};

class CUnnamedEvent : public CEvent
{
public:
    CUnnamedEvent() : CEvent(77, "x") {}
    const char* GetName() const override { return ""; }
};

class CTestState : public CRefIdentifiable, public IState
{
public:
    CTestState(std::int32_t id, const char* name) : CRefIdentifiable(id, name) {}
};

std::string WithoutCarriageReturns(std::string text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
        {
            continue;
        }
        out += text[i];
    }
    return out;
}

std::size_t CountOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
    {
        ++count;
    }
    return count;
}

class ActivityLoggerTest : public ::testing::Test
{
protected:
    ~ActivityLoggerTest() override
    {
        for (CRefPtr<CActivityLogger>& logger : m_loggers)
        {
            logger->Close();
        }
    }

    CActivityLogger& NewLogger()
    {
        m_loggers.push_back(new CActivityLogger());
        return *m_loggers.back();
    }
    CActivityLogger& OpenLogger()
    {
        CActivityLogger& logger = NewLogger();
        EXPECT_EQ(S_OK, logger.Initialize());
        return logger;
    }
    CSystemDashboard& RegisterDashboard()
    {
        m_dashboard = new CSystemDashboard();
        EXPECT_EQ(S_OK, m_dashboard->Initialize());
        EXPECT_EQ(S_OK, m_scratch.System().RegisterObject(m_dashboard.Get(), nullptr, false));
        return *m_dashboard;
    }

    static std::string Path(CActivityLogger& logger)
    {
        const CText path = logger.GetLogPath();
        return path.GetText() ? path.GetText() : "";
    }
    static std::string FileOf(CActivityLogger& logger) { return CScratchSystem::ReadFile(Path(logger)); }
    static std::string LogData(CActivityLogger& logger)
    {
        std::unique_ptr<char[]> data;
        std::uint64_t count = 0;
        EXPECT_EQ(S_OK, logger.GetLogData(data, count));
        return std::string(data.get(), count);
    }
    // The dashboard's XML as the log writes it, at depth 1.
    static std::string DashboardAtDepthOne(ISystemDashboard& dashboard)
    {
        CRefPtr<CXmlWriterBufferTarget> target = new CXmlWriterBufferTarget(1024);
        CRefPtr<CXmlWriter> writer = new CXmlWriter();
        writer->SetupWriter(target.Get(), 2048);
        writer->WriteStartElement("log");
        writer->WriteStartElement("x");
        writer->WriteEndElement("x");
        target->Clear();
        CRefPtr<CSystemDashboardXmlWriter> dashboardWriter = new CSystemDashboardXmlWriter();
        dashboardWriter->AddToWriter(&dashboard, writer.Get());
        return std::string(target->GetBuffer(), target->GetSize());
    }
    // Waits up to the bound for the file on disk to hold the text.
    static bool FileSoonHolds(CActivityLogger& logger, const std::string& text, int boundMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
        while (std::chrono::steady_clock::now() < end)
        {
            if (FileOf(logger).find(text) != std::string::npos)
            {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    CScratchSystem m_scratch;
    CRefPtr<CSystemDashboard> m_dashboard;
    std::vector<CRefPtr<CActivityLogger>> m_loggers;
};

TEST_F(ActivityLoggerTest, WithoutADashboardTheLogIsMostRecentLogAndAnEmptyLogClosesWell)
{
    CActivityLogger& logger = OpenLogger();
    EXPECT_EQ(m_scratch.LogFolder() + "/MostRecentLog.qvlog", Path(logger));
    const SHandledError warning =
        m_scratch.Errors().Find("No SystemDashboard existed when the ActivityLogger was initialized. Be sure "
                                "to register this with the "
                                "system first.");
    EXPECT_EQ(4, warning.severity);
    EXPECT_EQ("Internal.Log", warning.topic);
    EXPECT_TRUE(logger.IsWriting());

    EXPECT_EQ(S_OK, logger.Close());
    const std::string file = FileOf(logger);
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" "
              "standalone=\"yes\"?>\r\n<log>\r\n\t<activity/>\r\n</log>\r\n",
              file);
    EXPECT_EQ("", m_scratch.XmllintFileComplaints(Path(logger)));
    EXPECT_EQ(WithoutCarriageReturns(file), LogData(logger));

    // Closing again changes nothing; later records go nowhere.
    EXPECT_EQ(S_OK, logger.Close());
    logger.OnRecordComment("Late", "after close");
    EXPECT_FALSE(logger.IsWriting());
    EXPECT_EQ(file, FileOf(logger));
}

TEST_F(ActivityLoggerTest, RecordsBecomeElementsInTheOrderTheyWereMade)
{
    CActivityLogger& logger = OpenLogger();
    CRefPtr<CNamedOp> op = new CNamedOp(4711, "Scan Op");
    CRefPtr<CUnnamedEvent> event = new CUnnamedEvent();
    CRefPtr<CTestState> idle = new CTestState(1, "Idle");
    CRefPtr<CTestState> scanning = new CTestState(2, "Scanning");

    logger.OnRecordAction("Open", "file a%s%d.txt");
    logger.OnRecordAction(nullptr, nullptr);
    logger.OnRecordCheckpoint("Model.Load.Complete", "3 elements");
    logger.OnRecordComment("Area", "");
    logger.OnRecordComment("", "no area");
    logger.OnRecordOp(op.Get());
    logger.OnRecordEvent(event.Get());
    logger.OnRecordStateChange(idle.Get(), scanning.Get());
    logger.OnOutput(7, "ignored");
    ASSERT_EQ(S_OK, logger.Close());

    std::string body = WithoutCarriageReturns(FileOf(logger));
    // Times vary; every record has one.
    std::string normalized;
    for (std::size_t at = 0; at < body.size();)
    {
        const std::size_t time = body.find("time=\"", at);
        if (time == std::string::npos)
        {
            normalized += body.substr(at);
            break;
        }
        const std::size_t end = body.find('"', time + 6);
        ASSERT_NE(std::string::npos, end);
        const std::string digits = body.substr(time + 6, end - time - 6);
        ASSERT_FALSE(digits.empty());
        ASSERT_EQ(std::string::npos, digits.find_first_not_of("0123456789")) << digits;
        normalized += body.substr(at, time - at) + "time=\"T\"";
        at = end + 1;
    }
    EXPECT_EQ(std::string(kDeclaration) +
                  "<log>\n"
                  "\t<activity>\n"
                  "\t\t<action time=\"T\" name=\"Open\">file a%s%d.txt</action>\n"
                  "\t\t<action time=\"T\" name=\"Untitled\">Blank</action>\n"
                  "\t\t<checkpoint time=\"T\" name=\"Model.Load.Complete\">3 elements</checkpoint>\n"
                  "\t\t<note time=\"T\" area=\"Area\"/>\n"
                  "\t\t<note time=\"T\">no area</note>\n"
                  "\t\t<op time=\"T\" name=\"Scan Op\" id=\"4711\"/>\n"
                  "\t\t<event time=\"T\" name=\"Untitled\" id=\"77\"/>\n"
                  "\t\t<state time=\"T\">\n"
                  "\t\t\t<from name=\"Idle\" id=\"1\"/>\n"
                  "\t\t\t<to name=\"Scanning\" id=\"2\"/>\n"
                  "\t\t</state>\n"
                  "\t</activity>\n"
                  "</log>\n",
              normalized);
    EXPECT_EQ("", m_scratch.XmllintFileComplaints(Path(logger)));
}

TEST_F(ActivityLoggerTest, FailuresListTheirWholeChain)
{
    CActivityLogger& logger = OpenLogger();
    CError* root = NewError<CError>(nullptr, "/home/dev/src/Win32File.cpp", 310, "Disk <full> & \"gone\"");
    CError* middle = NewError<CError>(root, "C:\\src\\FileManager", 42, "Tried to save.");
    CError* outer = new CError(middle, "Saving the scan failed.");
    EXPECT_EQ(S_OK, logger.OnError(outer, 1, "File.Write", 17));

    struct SSeverity
    {
        std::int32_t severity;
        const char* word;
    };
    const SSeverity severities[] = {{2, "bug"}, {3, "crash"}, {4, "silent"}, {7, "bug"}, {0, "bug"}};
    for (const SSeverity& severity : severities)
    {
        CError* single = new CError(nullptr, severity.word);
        EXPECT_EQ(S_OK, logger.OnError(single, severity.severity, "Topic", 0));
        delete single;
    }
    const std::string data = LogData(logger);
    EXPECT_NE(std::string::npos,
              data.find(" type=\"explain\" name=\"File.Write\">\n"
                        "\t\t\t<error file=\"No filename given\" line=\"0\">Saving the scan failed.</error>\n"
                        "\t\t\t<error file=\"FileManager\" line=\"42\">Tried to save.</error>\n"
                        "\t\t\t<error file=\"Win32File.cpp\" line=\"310\">Disk &lt;full&gt; &amp; "
                        "&quot;gone&quot;</error>\n"
                        "\t\t</failure>\n"))
        << data;
    for (const SSeverity& severity : severities)
    {
        EXPECT_NE(std::string::npos, data.find(std::string(" type=\"") + severity.word +
                                               "\" name=\"Topic\">\n\t\t\t<error file=\"No filename given\" "
                                               "line=\"0\">" +
                                               severity.word + "</error>"))
            << severity.severity;
    }
    EXPECT_EQ(3u, CountOf(data.substr(0, data.find("</failure>")), "<error "));
    EXPECT_EQ("", m_scratch.XmllintComplaints(data));
    // The observer leaves the error to its caller.
    delete outer;
}

TEST_F(ActivityLoggerTest, ListensToTheDebugOutputAndObservesTheErrorManager)
{
    CActivityLogger& logger = OpenLogger();
    m_scratch.System().GetDebugOutput()->SetListener(&logger);
    m_scratch.System().GetErrorManager()->SetObserver(&logger);

    m_scratch.System().GetDebugOutput()->RecordComment("Dashboard.Changed", "Scanner laser %d set to be: %s",
                                                       3, "BAD");
    CError::HandleAndDelete(NewError<CError>(nullptr, "Scanner", 12, "The lamp is out."), 1, "Scanner.Lamp");
    const std::string data = LogData(logger);
    m_scratch.System().GetDebugOutput()->SetListener(nullptr);
    m_scratch.System().GetErrorManager()->SetObserver(&m_scratch.Errors());

    EXPECT_NE(std::string::npos,
              data.find(" area=\"Dashboard.Changed\">Scanner laser 3 set to be: BAD</note>\n"));
    EXPECT_NE(std::string::npos,
              data.find(" type=\"explain\" name=\"Scanner.Lamp\">\n"
                        "\t\t\t<error file=\"Scanner\" line=\"12\">The lamp is out.</error>\n"));
}

TEST_F(ActivityLoggerTest, WithADashboardTheLogIsNamedAfterTheRunAndGetLogDataAddsTheCurrentDashboard)
{
    CSystemDashboard& dashboard = RegisterDashboard();
    dashboard.SupportPassword("top-secret-password");
    CActivityLogger& logger = OpenLogger();
    const std::string instance = dashboard.InstanceGuid().GetText();
    EXPECT_EQ(m_scratch.LogFolder() + "/" + instance + ".qvlog", Path(logger));
    EXPECT_TRUE(m_scratch.Errors().Handled().empty());

    logger.OnRecordComment("Scan", "first");
    dashboard.ScannerSerial("SN-42");
    dashboard.ScannerAttached(true);

    const std::string data = LogData(logger);
    const std::string file = WithoutCarriageReturns(FileOf(logger));
    EXPECT_EQ(file + "\t</activity>\n" + DashboardAtDepthOne(dashboard) + "</log>\n", data);
    EXPECT_EQ(0u, file.find(std::string(kDeclaration) + "<log>\n\t<dashboard>\n"));
    // The head shows the dashboard as it was, the end as it is.
    EXPECT_EQ(1u, CountOf(data, "serial=\"SN-42\""));
    EXPECT_EQ(2u, CountOf(data, "<dashboard>"));
    EXPECT_EQ(std::string::npos, data.find("top-secret-password"));
    EXPECT_EQ("", m_scratch.XmllintComplaints(data));

    ASSERT_EQ(S_OK, logger.Close());
    EXPECT_EQ(WithoutCarriageReturns(FileOf(logger)), LogData(logger));
    EXPECT_EQ("", m_scratch.XmllintFileComplaints(Path(logger)));
    m_scratch.System().UnregisterObject(ISystemDashboard::kId, ISystemDashboard::kName);
}

TEST_F(ActivityLoggerTest, GetLogDataBeforeAnyRecordIsAWholeDocument)
{
    CActivityLogger& bare = OpenLogger();
    std::string data = LogData(bare);
    EXPECT_EQ(std::string(kDeclaration) + "<log>\n\t<activity/>\n</log>\n", data);
    EXPECT_EQ("", m_scratch.XmllintComplaints(data));

    CSystemDashboard& dashboard = RegisterDashboard();
    CActivityLogger& withDashboard = OpenLogger();
    data = LogData(withDashboard);
    const std::string snapshot = DashboardAtDepthOne(dashboard);
    EXPECT_EQ(std::string(kDeclaration) + "<log>\n" + snapshot + "\t<activity/>\n" + snapshot + "</log>\n",
              data);
    EXPECT_EQ("", m_scratch.XmllintComplaints(data));
    m_scratch.System().UnregisterObject(ISystemDashboard::kId, ISystemDashboard::kName);
}

TEST_F(ActivityLoggerTest, AnInstanceGuidThatIsNoPlainFileNameCannotMoveTheLog)
{
    CSystemDashboard& dashboard = RegisterDashboard();
    dashboard.InstanceGuid("../../escaped");
    CActivityLogger& logger = OpenLogger();
    EXPECT_EQ(m_scratch.LogFolder() + "/MostRecentLog.qvlog", Path(logger));
    EXPECT_FALSE(std::filesystem::exists(m_scratch.Folder() + "/Support/escaped.qvlog"));
    const SHandledError warning =
        m_scratch.Errors().Find("The System Dashboard's instance GUID \"../../escaped\" is no plain file "
                                "name, so the activity log is "
                                "named MostRecentLog.");
    EXPECT_EQ(4, warning.severity);
    EXPECT_EQ("Internal.Log", warning.topic);
    m_scratch.System().UnregisterObject(ISystemDashboard::kId, ISystemDashboard::kName);
}

TEST_F(ActivityLoggerTest, ValuesAreWrittenAsWellFormedUtf8)
{
    CActivityLogger& logger = OpenLogger();
    logger.OnRecordComment("Ctl\x01",
                           "bell\x07 esc\x1b tab\t nul-free \xff\xfe bad \xc3\xa9t\xc3\xa9 <&>\"' %n%s");
    logger.OnRecordAction("cut \xe2\x82", "\xed\xa0\x80 surrogate");
    const std::string data = LogData(logger);
    EXPECT_EQ("", m_scratch.XmllintComplaints(data));
    EXPECT_NE(std::string::npos, data.find("\xc3\xa9t\xc3\xa9 &lt;&amp;&gt;&quot;&apos; %n%s</note>"));
    EXPECT_NE(std::string::npos, data.find("bell\xef\xbf\xbd esc\xef\xbf\xbd tab\t"));
    ASSERT_EQ(S_OK, logger.Close());
    EXPECT_EQ("", m_scratch.XmllintFileComplaints(Path(logger)));
}

TEST_F(ActivityLoggerTest, LargeBlocksAndLongTextsReachTheFileWholeAndInOrder)
{
    CActivityLogger& logger = OpenLogger();
    CError* chain = nullptr;
    for (int index = 0; index < 8; ++index)
    {
        chain = new CError(chain, (std::to_string(index) + std::string(1000, 'a' + index)).c_str());
    }
    logger.OnRecordComment("Before", "x");
    EXPECT_EQ(S_OK, logger.OnError(chain, 2, "Big", 0));
    delete chain;
    logger.OnRecordComment("Long", std::string(5000, 'L').c_str());
    logger.OnRecordComment("After", "y");
    ASSERT_EQ(S_OK, logger.Close());

    const std::string file = WithoutCarriageReturns(FileOf(logger));
    EXPECT_EQ("", m_scratch.XmllintFileComplaints(Path(logger)));
    std::size_t at = file.find("area=\"Before\"");
    ASSERT_NE(std::string::npos, at);
    for (int index = 7; index >= 0; --index)
    {
        const std::size_t next =
            file.find(">" + std::to_string(index) + std::string(1000, 'a' + index) + "</error>");
        ASSERT_NE(std::string::npos, next) << index;
        EXPECT_LT(at, next);
        at = next;
    }
    // A text longer than the writer's buffer is cut, not dropped.
    const std::size_t longNote = file.find("area=\"Long\">LLLL");
    ASSERT_NE(std::string::npos, longNote);
    EXPECT_LT(at, longNote);
    EXPECT_LT(longNote, file.find("area=\"After\""));
}

TEST_F(ActivityLoggerTest, RecordsReachTheFileSoonWithoutAnyFurtherRecord)
{
    CActivityLogger& logger = OpenLogger();
    logger.OnRecordComment("Quiet", "the last thing that happened");
    EXPECT_TRUE(FileSoonHolds(logger, "the last thing that happened", 3000));
}

TEST_F(ActivityLoggerTest, RecordsFromManyThreadsKeepEachThreadsOrder)
{
    CActivityLogger& logger = OpenLogger();
    constexpr int kThreads = 8;
    constexpr int kRecords = 150;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread)
    {
        threads.emplace_back(
            [&logger, thread]
            {
                const std::string area = "T" + std::to_string(thread);
                for (int record = 0; record < kRecords; ++record)
                {
                    logger.OnRecordComment(area.c_str(), std::to_string(record).c_str());
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    ASSERT_EQ(S_OK, logger.Close());
    const std::string file = FileOf(logger);
    EXPECT_EQ("", m_scratch.XmllintFileComplaints(Path(logger)));
    for (int thread = 0; thread < kThreads; ++thread)
    {
        std::size_t at = 0;
        for (int record = 0; record < kRecords; ++record)
        {
            const std::string element =
                "area=\"T" + std::to_string(thread) + "\">" + std::to_string(record) + "<";
            const std::size_t found = file.find(element, at);
            ASSERT_NE(std::string::npos, found) << element;
            at = found;
        }
    }
    EXPECT_EQ(static_cast<std::size_t>(kThreads * kRecords), CountOf(file, "<note "));
}

TEST_F(ActivityLoggerTest, AWriteErrorIsReportedOnceAndTheLogStaysWellFormed)
{
    CActivityLogger& logger = OpenLogger();
    logger.OnRecordComment("Before", "written");
    (void)LogData(logger);
    const std::string before = FileOf(logger);

    // A disk that takes only 40 more bytes: the next write is cut short, then refused.
    rlimit original{};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &original));
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = original;
    small.rlim_cur = before.size() + 40;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));
    logger.OnRecordComment("Lost", std::string(300, 'x').c_str());
    std::unique_ptr<char[]> data;
    std::uint64_t count = 0;
    const HRESULT result = logger.GetLogData(data, count);
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &original));
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_EQ(S_OK, result);
    const std::string document(data.get(), count);
    EXPECT_EQ(WithoutCarriageReturns(before) + "\t</activity>\n</log>\n", document);
    EXPECT_EQ("", m_scratch.XmllintComplaints(document));
    EXPECT_EQ(before, FileOf(logger));
    EXPECT_FALSE(logger.IsWriting());

    // Later records are neither queued nor written, and the failure is reported only once.
    for (int record = 0; record < 20; ++record)
    {
        logger.OnRecordComment("After", "dropped");
    }
    (void)LogData(logger);
    std::vector<SHandledError> reports;
    for (const SHandledError& handled : m_scratch.Errors().Handled())
    {
        if (handled.topic == "Internal.Log" && handled.severity == 2)
        {
            reports.push_back(handled);
        }
    }
    ASSERT_EQ(1u, reports.size());
    EXPECT_NE(std::string::npos, reports[0].message.find("could not be written"));
    EXPECT_EQ(0u,
              reports[0].innerMessage.find("Error writting to log file (timed buffer): wrote 40 bytes when "
                                           "attempting to write "))
        << reports[0].innerMessage;

    // Closing completes the file once the disk takes bytes again.
    EXPECT_EQ(S_OK, logger.Close());
    const std::string closed = FileOf(logger);
    EXPECT_EQ(before + "\t</activity>\r\n</log>\r\n", closed);
    EXPECT_EQ("", m_scratch.XmllintFileComplaints(Path(logger)));
    EXPECT_EQ(std::string::npos, closed.find("dropped"));
}

TEST_F(ActivityLoggerTest, AFileThatNeverTookTheHeadStillGivesAWholeDocument)
{
    rlimit original{};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &original));
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = original;
    tiny.rlim_cur = 10;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &tiny));
    CActivityLogger& logger = OpenLogger();
    logger.OnRecordComment("Lost", "with the head");
    std::unique_ptr<char[]> data;
    std::uint64_t count = 0;
    const HRESULT result = logger.GetLogData(data, count);
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &original));
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_EQ(S_OK, result);
    EXPECT_EQ(std::string(kDeclaration) + "<log>\n\t<activity/>\n</log>\n", std::string(data.get(), count));
    EXPECT_EQ("", FileOf(logger));
    EXPECT_EQ(S_OK, logger.Close());
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" "
              "standalone=\"yes\"?>\r\n<log>\r\n\t<activity/>\r\n</log>\r\n",
              FileOf(logger));
}

TEST_F(ActivityLoggerTest, ItsErrorsCarryThePlainErrorKey)
{
    CActivityLogger& logger = OpenLogger();
    EXPECT_EQ(E_FAIL, logger.Initialize());
    const SHandledError handled = m_scratch.Errors().Find("Attempted to initialize the activity logger");
    EXPECT_EQ((std::vector<std::string>{"CError", "CError"}), handled.keys);

    const std::unique_ptr<CError> raised = Raised([&] { logger.OnRecordOp(nullptr); });
    ASSERT_TRUE(raised);
    EXPECT_STREQ("Error in method CActivityLogger::OnRecordOp()", raised->GetMessage());
    EXPECT_STREQ("CError", raised->GetKey());
    ASSERT_TRUE(raised->GetInnerError());
    EXPECT_STREQ("CNullPointerError", raised->GetInnerError()->GetKey())
        << "a caught cause keeps its own key";
}

TEST_F(ActivityLoggerTest, InitializeFailuresAreReported)
{
    CActivityLogger& twice = OpenLogger();
    EXPECT_EQ(E_FAIL, twice.Initialize());
    EXPECT_EQ("The activity logger has already been initialized.",
              m_scratch.Errors().Find("Attempted to initialize the activity logger").innerMessage);

    // The log folder's place is taken by a file.
    std::filesystem::remove_all(m_scratch.Folder() + "/Support");
    std::filesystem::create_directories(m_scratch.Folder() + "/Support/Logs");
    {
        std::ofstream(m_scratch.Folder() + "/Support/Logs/New") << "a file";
    }
    CActivityLogger& blocked = NewLogger();
    EXPECT_EQ(E_FAIL, blocked.Initialize());
    EXPECT_FALSE(blocked.IsWriting());
    blocked.OnRecordComment("Nowhere", "dropped");
    EXPECT_EQ(S_OK, blocked.Close());

    m_scratch.System().SetPathManager(nullptr);
    CActivityLogger& withoutPaths = NewLogger();
    EXPECT_EQ(E_FAIL, withoutPaths.Initialize());
    std::size_t failures = 0;
    for (const SHandledError& handled : m_scratch.Errors().Handled())
    {
        if (handled.message == "Attempted to initialize the activity logger")
        {
            EXPECT_EQ(2, handled.severity);
            EXPECT_EQ("Internal.Log", handled.topic);
            EXPECT_EQ("ActivityLogger", handled.file);
            ++failures;
        }
    }
    EXPECT_EQ(3u, failures);
}
} // namespace
