#include "shared/system/SystemDashboard.h"

#include "shared/platform/IPlatformRegistry.h"
#include "shared/system/IDebugOutput.h"
#include "shared/system/IDebugOutputListener.h"
#include "shared/system/ISystemDashboardObserver.h"
#include "shared/system/SystemDashboardXmlWriter.h"
#include "shared/system/XmlWriter.h"
#include "shared/system/XmlWriterBufferTarget.h"
#include "shared/system/tests/ScratchSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
class CCommentListener : public IDebugOutputListener
{
public:
    void OnOutput(std::uint32_t, const char*) override {}
    void OnRecordAction(const char*, const char*) override {}
    void OnRecordCheckpoint(const char*, const char*) override {}
    void OnRecordComment(const char* area, const char* text) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_comments.push_back(std::string(area) + ": " + text);
    }
    void OnRecordOp(IOp*) override {}
    void OnRecordEvent(IEvent*) override {}
    void OnRecordStateChange(IState*, IState*) override {}

    std::vector<std::string> Comments()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_comments;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_comments;
};

class CCountingObserver : public ISystemDashboardObserver
{
public:
    void OnDashboardChanged() override
    {
        ++calls;
        if (fail)
        {
            throw NewError<CError>(nullptr, "Test", __LINE__, "The observer failed.");
        }
    }
    std::atomic<int> calls{0};
    bool fail = false;
};

class SystemDashboardTest : public ::testing::Test
{
protected:
    static std::string Text(const CText& text) { return text.GetText() ? text.GetText() : ""; }

    // The dashboard's XML at depth 0.
    static std::string Xml(ISystemDashboard& dashboard)
    {
        CRefPtr<CXmlWriterBufferTarget> target = new CXmlWriterBufferTarget(1024);
        CRefPtr<CXmlWriter> writer = new CXmlWriter();
        writer->SetupWriter(target.Get(), 2048);
        CRefPtr<CSystemDashboardXmlWriter> dashboardWriter = new CSystemDashboardXmlWriter();
        dashboardWriter->AddToWriter(&dashboard, writer.Get());
        return std::string(target->GetBuffer(), target->GetSize());
    }

    static void SetCpuInRegistry(const char* name, const char* mhz)
    {
        CRefPtr<CWin32Registry> registry = new CWin32Registry();
        registry->SetLocation("HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", true,
                              true);
        ASSERT_TRUE(
            registry->SetLocationValue("ProcessorNameString", name, true, IPlatformRegistry::kSetString));
        ASSERT_TRUE(registry->SetLocationValue("~MHz", mhz, true, IPlatformRegistry::kSetString));
    }

    CScratchSystem m_scratch;
    CRefPtr<CSystemDashboard> m_dashboard = new CSystemDashboard();
};

TEST_F(SystemDashboardTest, FirstInitializationCreatesTheMachineGuidAndEveryRunGetsANewInstance)
{
    ASSERT_EQ(S_OK, m_dashboard->Initialize());
    const std::string machine = Text(m_dashboard->MachineId());
    const std::string instance = Text(m_dashboard->InstanceGuid());
    EXPECT_EQ(36u, machine.size());
    EXPECT_EQ(36u, instance.size());
    EXPECT_EQ(machine, CScratchSystem::ProductValue(false, "General", "Machine"));

    CRefPtr<CSystemDashboard> nextRun = new CSystemDashboard();
    ASSERT_EQ(S_OK, nextRun->Initialize());
    EXPECT_EQ(machine, Text(nextRun->MachineId()));
    EXPECT_NE(instance, Text(nextRun->InstanceGuid()));

    EXPECT_EQ("Orvelle HD", Text(m_dashboard->ProductName()));
    EXPECT_EQ("1.0.3", Text(m_dashboard->Build()));
    EXPECT_EQ("guest", Text(m_dashboard->Username()));
    EXPECT_EQ("Unknown", Text(m_dashboard->Renderer()));
    EXPECT_FALSE(m_dashboard->Developer());
    EXPECT_FALSE(Text(m_dashboard->MachineName()).empty());
    EXPECT_GT(m_dashboard->PhysicalRamTotal(), 0);
    EXPECT_FALSE(Text(m_dashboard->OperatingSystem()).empty());
    EXPECT_TRUE(m_scratch.Errors().Handled().empty());
}

TEST_F(SystemDashboardTest, InitializationReadsTheStoredFacts)
{
    CScratchSystem::SetProductValue(false, "General", "Renderer", "OpenGL 4.6");
    CScratchSystem::SetProductValue(false, "UpgradeHD", "Suggested", "1.0.4");
    CScratchSystem::SetProductValue(false, "UpgradeHD", "Description", "Faster meshing");
    CScratchSystem::SetProductValue(false, "UpgradeHD", "Topic", "12");
    CScratchSystem::SetProductValue(false, "UpgradeHD", "Size", "3400");
    CScratchSystem::SetProductValue(false, "Startup", "Topic", "-7");
    CScratchSystem::SetProductValue(false, "General", "Developer", "true");
    CScratchSystem::SetProductValue(true, "Support", "Username", "alice");
    CScratchSystem::SetProductValue(true, "Support", "Password", "s3cret-pass");
    CScratchSystem::SetProductValue(true, "Support", "User", "user-guid");
    CScratchSystem::SetProductValue(true, "General", "AccelerationLevel", "3");
    SetCpuInRegistry("   Test CPU 9000", "2048");

    ASSERT_EQ(S_OK, m_dashboard->Initialize());
    EXPECT_EQ("OpenGL 4.6", Text(m_dashboard->Renderer()));
    EXPECT_EQ("1.0.4", Text(m_dashboard->SuggestedBuild()));
    EXPECT_EQ("Faster meshing", Text(m_dashboard->SuggestedBuildDescription()));
    EXPECT_EQ(12, m_dashboard->SuggestedBuildTopic());
    EXPECT_EQ(3400, m_dashboard->SuggestedBuildSizeKb());
    EXPECT_EQ(-7, m_dashboard->StartupTopic());
    EXPECT_TRUE(m_dashboard->Developer());
    EXPECT_EQ("alice", Text(m_dashboard->Username()));
    EXPECT_EQ("s3cret-pass", Text(m_dashboard->SupportPassword()));
    EXPECT_EQ("user-guid", Text(m_dashboard->SupportUser()));
    EXPECT_EQ(3, m_dashboard->GraphicsAcceleration());
    EXPECT_EQ("Test CPU 9000", Text(m_dashboard->CpuType()));
    EXPECT_EQ(2048, m_dashboard->CpuSpeed());

    // The password stays out of the XML that goes into every log.
    EXPECT_EQ(std::string::npos, Xml(*m_dashboard).find("s3cret-pass"));
}

TEST_F(SystemDashboardTest, FlagsAndNumbersOnlyTakeTheirExactForms)
{
    struct SCase
    {
        const char* developer;
        const char* acceleration;
        const char* cpuName;
        bool expectedDeveloper;
        std::int32_t expectedAcceleration;
        const char* expectedCpu;
    };
    const SCase cases[] = {
        {"TRUE", "NoVBO", "Plain CPU", false, 0, "Plain CPU"},
        {"True", "", "\t CPU", false, 0, "CPU"},
        {"true", "2", "CPU  with  blanks ", true, 2, "CPU  with  blanks "},
    };
    for (const SCase& testCase : cases)
    {
        CScratchSystem::SetProductValue(false, "General", "Developer", testCase.developer);
        CScratchSystem::SetProductValue(true, "General", "AccelerationLevel", testCase.acceleration);
        SetCpuInRegistry(testCase.cpuName, "3000");
        CRefPtr<CSystemDashboard> dashboard = new CSystemDashboard();
        ASSERT_EQ(S_OK, dashboard->Initialize());
        EXPECT_EQ(testCase.expectedDeveloper, dashboard->Developer()) << testCase.developer;
        EXPECT_EQ(testCase.expectedAcceleration, dashboard->GraphicsAcceleration()) << testCase.acceleration;
        EXPECT_EQ(testCase.expectedCpu, Text(dashboard->CpuType())) << testCase.cpuName;
    }
}

TEST_F(SystemDashboardTest, RegistryBackedSettersStoreTheirFactsForAllUsers)
{
    m_dashboard->Renderer("Mesa llvmpipe");
    m_dashboard->SuggestedBuild("2.0.0");
    m_dashboard->SuggestedBuildDescription("New scanner support");
    m_dashboard->SuggestedBuildTopic(41);
    m_dashboard->SuggestedBuildSizeKb(20480);
    m_dashboard->StartupTopic(-2);

    EXPECT_EQ("Mesa llvmpipe", CScratchSystem::ProductValue(false, "General", "Renderer"));
    EXPECT_EQ("2.0.0", CScratchSystem::ProductValue(false, "UpgradeHD", "Suggested"));
    EXPECT_EQ("New scanner support", CScratchSystem::ProductValue(false, "UpgradeHD", "Description"));
    EXPECT_EQ("41", CScratchSystem::ProductValue(false, "UpgradeHD", "Topic"));
    EXPECT_EQ("20480", CScratchSystem::ProductValue(false, "UpgradeHD", "Size"));
    EXPECT_EQ("-2", CScratchSystem::ProductValue(false, "Startup", "Topic"));
    EXPECT_EQ("Mesa llvmpipe", Text(m_dashboard->Renderer()));
    EXPECT_EQ(-2, m_dashboard->StartupTopic());

    // Memory-only facts leave the registry alone.
    m_dashboard->ScannerSerial("SN-1");
    m_dashboard->CpuType("CPU");
    EXPECT_EQ("", CScratchSystem::ProductValue(false, "General", "CpuType"));
}

TEST_F(SystemDashboardTest, HealthIsKeptPerScannerSerial)
{
    CCommentListener listener;
    m_scratch.System().GetDebugOutput()->SetListener(&listener);

    m_dashboard->ScannerSerial("SN-A");
    EXPECT_EQ(ISystemDashboard::kNotChecked, m_dashboard->ScannerLaser(3));
    m_dashboard->ScannerLaser(3, false);
    m_dashboard->ScannerLaser(1, true);
    m_dashboard->ScannerCamera(2, true);
    m_dashboard->ScannerLamp(false);

    EXPECT_EQ(ISystemDashboard::kBad, m_dashboard->ScannerLaser(3));
    EXPECT_EQ(ISystemDashboard::kGood, m_dashboard->ScannerLaser(1));
    EXPECT_EQ(ISystemDashboard::kNotChecked, m_dashboard->ScannerLaser(2));
    EXPECT_EQ(ISystemDashboard::kGood, m_dashboard->ScannerCamera(2));
    EXPECT_EQ(ISystemDashboard::kBad, m_dashboard->ScannerLamp());
    EXPECT_EQ("2", CScratchSystem::ProductValue(false, "Scanners\\SN-A\\Lasers", "3"));
    EXPECT_EQ("1", CScratchSystem::ProductValue(false, "Scanners\\SN-A\\Cameras", "2"));
    EXPECT_EQ("2", CScratchSystem::ProductValue(false, "Scanners\\SN-A", "Lamp"));
    // Only the lasers are commented on.
    EXPECT_EQ((std::vector<std::string>{"Dashboard.Changed: Scanner laser 3 set to be: BAD",
                                        "Dashboard.Changed: Scanner laser 1 set to be: OK"}),
              listener.Comments());

    const std::string xml = Xml(*m_dashboard);
    EXPECT_NE(std::string::npos, xml.find("\t\t<lasers>\n"
                                          "\t\t\t<laser status=\"OK\"/>\n"
                                          "\t\t\t<laser status=\"Not Checked\"/>\n"
                                          "\t\t\t<laser status=\"Bad\"/>\n"))
        << xml;

    m_dashboard->ScannerSerial("SN-B");
    EXPECT_EQ(ISystemDashboard::kNotChecked, m_dashboard->ScannerLaser(3));
    EXPECT_EQ(ISystemDashboard::kNotChecked, m_dashboard->ScannerLamp());
    m_dashboard->ScannerSerial("SN-A");
    EXPECT_EQ(ISystemDashboard::kBad, m_dashboard->ScannerLaser(3));

    // A value edited by hand into something no status names reads as it is and is written as not
    // checked.
    CScratchSystem::SetProductValue(false, "Scanners\\SN-A\\Lasers", "4", "7");
    EXPECT_EQ(7, m_dashboard->ScannerLaser(4));
    EXPECT_STREQ("Not Checked", CSystemDashboardXmlWriter::StatusWord(7));
    m_scratch.System().GetDebugOutput()->SetListener(nullptr);
}

TEST_F(SystemDashboardTest, XmlLayoutOfTheDashboard)
{
    m_dashboard->Username("alice");
    m_dashboard->SupportPassword("never-in-xml");
    m_dashboard->MachineId("machine-guid");
    m_dashboard->InstanceGuid("instance-guid");
    m_dashboard->Build("1.0.3");
    m_dashboard->Renderer("GL & <more>");
    m_dashboard->CpuType("Test CPU");
    m_dashboard->CpuSpeed(3000);
    m_dashboard->PhysicalRamTotal(8192);
    m_dashboard->PhysicalRamFree(4096);
    m_dashboard->VirtualRamTotal(16384);
    m_dashboard->VirtualRamFree(12000);
    m_dashboard->DiskSpaceFree(10240);
    m_dashboard->OperatingSystem("Linux 6.1");
    m_dashboard->ScreenWidth(1920);
    m_dashboard->ScreenHeight(1080);
    m_dashboard->ScannerSerial("SN-1");
    m_dashboard->ScannerAttached(true);
    m_dashboard->ScannerReady(true);
    m_dashboard->PositionerReady(true);
    m_dashboard->UsbSpeed(35.5f);
    m_dashboard->ScannerTemperature(41.25f);
    m_dashboard->ScannerCamera(1, true);
    m_dashboard->ScannerLamp(false);
    m_dashboard->GraphicsAcceleration(2);

    const std::string xml = Xml(*m_dashboard);
    EXPECT_EQ("<dashboard>\n"
              "\t<user username=\"alice\"/>\n"
              "\t<machine guid=\"machine-guid\"/>\n"
              "\t<system>\n"
              "\t\t<gpu type=\"GL &amp; &lt;more&gt;\"/>\n"
              "\t\t<cpu type=\"Test CPU\" speed=\"3.00 GHz\"/>\n"
              "\t\t<ram>\n"
              "\t\t\t<physical total=\"8192 MB\" free=\"4096 MB\"/>\n"
              "\t\t\t<virtual total=\"16384 MB\" free=\"12000 MB\"/>\n"
              "\t\t</ram>\n"
              "\t\t<diskspace free=\"10.00 GB\"/>\n"
              "\t\t<os type=\"Linux 6.1\"/>\n"
              "\t\t<screen width=\"1920\" height=\"1080\"/>\n"
              "\t</system>\n"
              "\t<scanner status=\"ready\" serial=\"SN-1\">\n"
              "\t\t<usb speed=\"35.500 MBs\"/>\n"
              "\t\t<positioner status=\"ready\"/>\n"
              "\t\t<temperature celsius=\"41.250\"/>\n"
              "\t\t<lasers>\n"
              "\t\t\t<laser status=\"Not Checked\"/>\n"
              "\t\t\t<laser status=\"Not Checked\"/>\n"
              "\t\t\t<laser status=\"Not Checked\"/>\n"
              "\t\t\t<laser status=\"Not Checked\"/>\n"
              "\t\t\t<laser status=\"Not Checked\"/>\n"
              "\t\t\t<laser status=\"Not Checked\"/>\n"
              "\t\t\t<laser status=\"Not Checked\"/>\n"
              "\t\t\t<laser status=\"Not Checked\"/>\n"
              "\t\t</lasers>\n"
              "\t\t<cameras>\n"
              "\t\t\t<camera status=\"OK\"/>\n"
              "\t\t\t<camera status=\"Not Checked\"/>\n"
              "\t\t</cameras>\n"
              "\t\t<lamp status=\"Bad\"/>\n"
              "\t</scanner>\n"
              "\t<software build=\"1.0.3\">\n"
              "\t\t<instance guid=\"instance-guid\"/>\n"
              "\t\t<components>\n"
              "\t\t\t<component name=\"ModelEngine\" version=\"0\"/>\n"
              "\t\t</components>\n"
              "\t\t<settings>\n"
              "\t\t\t<setting name=\"GraphicsAcceleration\" value=\"2\"/>\n"
              "\t\t</settings>\n"
              "\t</software>\n"
              "</dashboard>\n",
              xml);
    EXPECT_EQ("", m_scratch.XmllintComplaints(xml));
}

TEST_F(SystemDashboardTest, NumbersAreWrittenInDecimalUnits)
{
    struct SCase
    {
        std::int32_t cpuMhz;
        std::int32_t diskMb;
        const char* cpu;
        const char* disk;
    };
    const SCase cases[] = {
        {2048, 10240, "speed=\"2.05 GHz\"", "free=\"10.00 GB\""},
        {3000, 512, "speed=\"3.00 GHz\"", "free=\"0.50 GB\""},
        {0, 0, "speed=\"0.00 GHz\"", "free=\"0.00 GB\""},
        {-1, -1, "speed=\"4294967.29 GHz\"", "free=\"4194304.00 GB\""},
    };
    for (const SCase& testCase : cases)
    {
        m_dashboard->CpuSpeed(testCase.cpuMhz);
        m_dashboard->DiskSpaceFree(testCase.diskMb);
        const std::string xml = Xml(*m_dashboard);
        EXPECT_NE(std::string::npos, xml.find(testCase.cpu)) << testCase.cpuMhz << "\n" << xml;
        EXPECT_NE(std::string::npos, xml.find(testCase.disk)) << testCase.diskMb << "\n" << xml;
    }
}

TEST_F(SystemDashboardTest, ScannerStatusFollowsAttachedAndReady)
{
    struct SCase
    {
        bool attached;
        bool ready;
        const char* serial;
        const char* expected;
    };
    const SCase cases[] = {
        {false, false, "", "\t<scanner status=\"unplugged\">\n"},
        {false, true, "SN-9", "\t<scanner status=\"unplugged\" serial=\"SN-9\">\n"},
        {true, false, "SN-9", "\t<scanner status=\"attached\" serial=\"SN-9\">\n"},
        {true, true, "SN-9", "\t<scanner status=\"ready\" serial=\"SN-9\">\n"},
    };
    for (const SCase& testCase : cases)
    {
        m_dashboard->ScannerAttached(testCase.attached);
        m_dashboard->ScannerReady(testCase.ready);
        m_dashboard->ScannerSerial(testCase.serial);
        EXPECT_NE(std::string::npos, Xml(*m_dashboard).find(testCase.expected)) << testCase.expected;
    }
}

TEST_F(SystemDashboardTest, CommitTellsTheObserverAndReportsItsFailure)
{
    m_dashboard->Commit();

    CCountingObserver observer;
    m_dashboard->Observer(&observer);
    EXPECT_EQ(&observer, m_dashboard->Observer());
    m_dashboard->ScannerAttached(true);
    EXPECT_EQ(0, observer.calls.load());
    m_dashboard->Commit();
    EXPECT_EQ(1, observer.calls.load());

    observer.fail = true;
    m_dashboard->Commit();
    const SHandledError reported = m_scratch.Errors().Find("Error in method CSystemDashboard::Commit()");
    EXPECT_EQ(4, reported.severity);
    EXPECT_EQ("Dashboard.Update", reported.topic);
    EXPECT_EQ("SystemDashboard", reported.file);
    EXPECT_EQ("The observer failed.", reported.innerMessage);
    m_dashboard->Observer(nullptr);
}

TEST_F(SystemDashboardTest, UpdateBeforeInitializeIsReported)
{
    EXPECT_EQ(E_FAIL, m_dashboard->Update());
    const SHandledError reported = m_scratch.Errors().Find("Error in method Update()");
    EXPECT_EQ(4, reported.severity);
    EXPECT_EQ("Dashboard.Update", reported.topic);
    EXPECT_EQ(0, m_dashboard->MaxAllocatable());

    ASSERT_EQ(S_OK, m_dashboard->Initialize());
    EXPECT_EQ(S_OK, m_dashboard->Update());
    EXPECT_GT(m_dashboard->MaxAllocatable(), 0);
}

TEST_F(SystemDashboardTest, ReservedOperationsKeepTheirPlaces)
{
    EXPECT_FALSE(m_dashboard->ReservedQuery(1, 2));
    m_dashboard->ReservedNotice(1, 2);
    CRefPtr<IRefCounted> attached = new CRefCounted();
    m_dashboard->AttachedObject(attached);
    EXPECT_FALSE(attached);
}

TEST_F(SystemDashboardTest, TextsCanBeReadWhileAnotherThreadReplacesThem)
{
    std::atomic<bool> stop{false};
    std::thread writer(
        [&]
        {
            for (int round = 0; !stop; ++round)
            {
                m_dashboard->ScannerSerial(round % 2 ? "SN-SHORT" : "SN-A-MUCH-LONGER-SERIAL-NUMBER-TEXT");
            }
        });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < end)
    {
        const std::string serial = Text(m_dashboard->ScannerSerial());
        ASSERT_TRUE(serial.empty() || serial == "SN-SHORT" || serial == "SN-A-MUCH-LONGER-SERIAL-NUMBER-TEXT")
            << serial;
    }
    stop = true;
    writer.join();
}
} // namespace
