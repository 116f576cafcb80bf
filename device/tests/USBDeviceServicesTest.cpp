#include "device/USBDeviceServices.h"
#include "device/Device.h"
#include "device/tests/ScannerRigFixture.h"
#include "shared/platform/PathManager.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace
{
using Services = CUSBDeviceServices;

// A folder of its own under the temporary folder, removed at the end.
class CScratchFolder
{
public:
    CScratchFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base == '/' ? base : "/tmp") + "/orvelle-fw-XXXXXX";
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        m_path = pattern;
    }
    ~CScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    std::string File(const std::string& name, std::size_t bytes) const
    {
        const std::string path = m_path + "/" + name;
        std::ofstream out(path, std::ios::binary);
        for (std::size_t i = 0; i < bytes; ++i)
        {
            out.put(static_cast<char>(i * 13 + 5));
        }
        return path;
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Sent(const CScannerSimulator& scanner, std::uint8_t type)
{
    const std::vector<std::uint8_t> log = scanner.GetCommandLog();
    return std::find(log.begin(), log.end(), type) != log.end();
}

std::uint64_t FileTimeNow()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return Services::FileTimeOf(std::chrono::duration_cast<std::chrono::seconds>(now).count(), 0);
}
} // namespace

class USBDeviceServicesTest : public CScannerRigFixture
{
protected:
    void SetFirmwareFolder(const char* folder)
    {
        CRefPtr<CPathManager> paths = new CPathManager();
        if (folder)
        {
            paths->SetPath(Services::kFirmwarePathId, folder, false);
        }
        m_registry.System().SetPathManager(paths.Get());
    }
};

// Identification on attach, by every hardware revision the scanner controller boots and the edges
// of the firmware prefix and the colour layout.
struct SRevisionCase
{
    std::uint16_t revision;
    std::int32_t colorLayout;
    const char* prefix;
};

class USBDeviceServicesRevisionTest : public USBDeviceServicesTest,
                                      public ::testing::WithParamInterface<SRevisionCase>
{
};

TEST_P(USBDeviceServicesRevisionTest, TheAttachedScannerIsIdentifiedBeforeItIsListed)
{
    const SRevisionCase& c = GetParam();
    SetFirmwareFolder("c:\\fw");
    const std::uint64_t before = FileTimeNow();
    std::shared_ptr<CScannerSimulator> scanner = Plug("SN" + std::to_string(c.revision), c.revision);

    CRefPtr<IDevice> device = m_manager->GetAttachedScanner(0);
    EXPECT_STREQ(device->GetSerialNumber().GetText(), scanner->GetSerialNumber().c_str());
    EXPECT_EQ(device->GetHardwareRevision(), c.revision);
    // A scanner that reports revision 0 is asked again with the revision command.
    const bool asked = c.revision == 0;
    const CScannerSimulator::SVersions versions;
    const std::uint32_t bootCode = asked ? Services::kMinimumBootCodeVersion : versions.bootCodeVersion;
    EXPECT_EQ(device->GetVersionWord1(),
              static_cast<std::int32_t>(asked ? Services::kMinimumBootCodeVersion : versions.words[0]));
    EXPECT_EQ(device->GetVersionWord2(), static_cast<std::int32_t>(asked ? 0 : versions.words[1]));
    EXPECT_EQ(device->GetVersionWord3(), static_cast<std::int32_t>(asked ? 0 : versions.words[2]));
    EXPECT_EQ(device->GetVersionWord4(), static_cast<std::int32_t>(asked ? 0 : versions.words[3]));
    EXPECT_EQ(device->GetInfoWord(), static_cast<std::int32_t>(asked ? 0 : versions.infoWord));
    EXPECT_EQ(device->GetBootCodeVersion(), static_cast<std::int32_t>(bootCode));
    EXPECT_EQ(device->GetVersionFlag(), 1);
    EXPECT_EQ(Sent(*scanner, DeviceCommand::kHardwareRevision), asked);

    CRefPtr<CUSBScanComm> comm = CommAt(0);
    EXPECT_EQ(comm->GetDevice().Get(), device.Get());
    EXPECT_EQ(comm->GetColorLayout(), c.colorLayout);
    EXPECT_EQ(comm->FirmwarePathName("DL"), std::string("c:/fw/") + c.prefix + "DL");
    // The clock is set to the host's UTC time.
    EXPECT_GE(scanner->GetClockTime(), before);
    EXPECT_LE(scanner->GetClockTime(), FileTimeNow() + 20000000ULL);
    EXPECT_EQ(m_observer.WaitForAttached(1), true);
    EXPECT_EQ(m_observer.Attached().front(), scanner->GetSerialNumber());
}

INSTANTIATE_TEST_SUITE_P(
    Revisions, USBDeviceServicesRevisionTest,
    ::testing::Values(SRevisionCase{0, 1, "VX_MBB_"}, SRevisionCase{1, 1, "VX_MBB_"},
                      SRevisionCase{255, 1, "VX_MBB_"}, SRevisionCase{0x100, 3, "VX_MBB_"},
                      SRevisionCase{0x101, 3, "VX_MBB_"}, SRevisionCase{0x102, 3, "VX_MBB_"},
                      SRevisionCase{0x103, 3, "VX_MBB_"}, SRevisionCase{0x104, 3, "VX_MBB_"},
                      SRevisionCase{511, 3, "VX_MBB_"}, SRevisionCase{0x200, 3, "VX_MBE_"},
                      SRevisionCase{767, 3, "VX_MBE_"}, SRevisionCase{0x300, 0, "VX_MBG_"}));

TEST_F(USBDeviceServicesTest, OldBootCodeIsAskedForItsRevisionSeparately)
{
    struct SCase
    {
        std::uint32_t bootCodeVersion;
        bool reportsRevision;
    };
    for (const SCase& c : {SCase{Services::kMinimumBootCodeVersion - 1, true}, SCase{702071405, false}})
    {
        std::shared_ptr<CScannerSimulator> scanner = Plug("OLD" + std::to_string(c.bootCodeVersion), 0x103);
        CScannerSimulator::SVersions versions;
        versions.bootCodeVersion = c.bootCodeVersion;
        versions.reportsRevision = c.reportsRevision;
        versions.versionFlag = 0;
        scanner->SetVersions(versions);
        scanner->ClearCommandLog();

        CRefPtr<IDevice> device = new CDevice();
        const std::int32_t index = static_cast<std::int32_t>(m_manager->GetScannerCount()) - 1;
        EXPECT_EQ(CommAt(index)->GetHWRev(device), 0x103);
        EXPECT_TRUE(Sent(*scanner, DeviceCommand::kHardwareRevision));
        EXPECT_EQ(device->GetHardwareRevision(), 0x103);
        EXPECT_EQ(device->GetBootCodeVersion(), static_cast<std::int32_t>(Services::kMinimumBootCodeVersion));
        EXPECT_EQ(device->GetVersionWord1(), static_cast<std::int32_t>(Services::kMinimumBootCodeVersion));
        EXPECT_EQ(device->GetVersionWord2() | device->GetVersionWord3() | device->GetVersionWord4(), 0);
        EXPECT_EQ(device->GetInfoWord(), 0);
        EXPECT_EQ(device->GetVersionFlag(), 1);
        // The serial number comes from the scanner's block, as the device had none.
        EXPECT_STREQ(device->GetSerialNumber().GetText(), scanner->GetSerialNumber().c_str());
    }
}

TEST_F(USBDeviceServicesTest, TheSerialNumberComesFromTheBlockWhenTheDeviceHasNone)
{
    auto block = [](std::size_t size, std::uint32_t number, const char* text)
    {
        std::vector<std::uint8_t> bytes(size, 0);
        for (std::size_t i = 0; i < 4 && Services::kSerialNumberOffset + i < size; ++i)
        {
            bytes[Services::kSerialNumberOffset + i] = static_cast<std::uint8_t>(number >> (8 * i));
        }
        for (std::size_t i = 0; text[i] && Services::kSerialTextOffset + i < size; ++i)
        {
            bytes[Services::kSerialTextOffset + i] = static_cast<std::uint8_t>(text[i]);
        }
        return bytes;
    };
    struct SCase
    {
        const char* held;
        std::vector<std::uint8_t> block;
        const char* expected;
    };
    const std::vector<SCase> cases = {
        {"", block(40, 7, "AB123"), "AB123"},
        {"-1", block(40, 4711, "-4711"), "4711"},
        {"", block(40, 0x80000001u, "\x7f"), "-2147483647"},
        // Text up to the end of a block without a terminator, and no further.
        {"", block(25, 0, "ZZZZZZZZ"), "ZZZZ"},
        // Too short for its text, or empty: the serial number stays.
        {"", block(21, 99, ""), ""},
        {"-", {}, "-"},
        // A device that has a serial number is not asked.
        {"KEPT", block(40, 1, "OTHER"), "KEPT"},
    };
    std::shared_ptr<CScannerSimulator> scanner = Plug("SERIALS");
    CRefPtr<CUSBScanComm> comm = CommAt(0);
    for (const SCase& c : cases)
    {
        scanner->SetMemory(Services::kSerialKind, Services::kSerialTarget, c.block);
        CRefPtr<IDevice> device = new CDevice();
        device->SetSerialNumber(c.held);
        comm->GetHWRev(device);
        EXPECT_STREQ(device->GetSerialNumber().GetText(), c.expected) << "held '" << c.held << "'";
    }
}

TEST_F(USBDeviceServicesTest, ARefusedReplyFailsTheIdentification)
{
    struct SCase
    {
        std::uint8_t refused;
        std::uint32_t bootCodeVersion;
    };
    std::shared_ptr<CScannerSimulator> scanner = Plug("REFUSING");
    CRefPtr<CUSBScanComm> comm = CommAt(0);
    // The revision command first: a refused version command would stop the identification before it.
    for (const SCase& c :
         {SCase{DeviceCommand::kHardwareRevision, 1}, SCase{Services::kVersionCommand, 702071405}})
    {
        CScannerSimulator::SVersions versions;
        versions.bootCodeVersion = c.bootCodeVersion;
        scanner->SetVersions(versions);
        scanner->RegisterCommand(
            c.refused, true,
            [](CScannerSimulator&, const DeviceCommand&, DeviceCommand& reply)
            { reply.SetU8(DeviceCommand::kInfoOffset, CScannerSimulator::kInfoBadParameter); });
        CRefPtr<IDevice> device = new CDevice();
        auto error = Raised([&] { comm->GetHWRev(device); });
        ASSERT_TRUE(error);
        EXPECT_STREQ(error->GetMessage(), "Executing CUSBScanComm::GetHWRev");
        EXPECT_TRUE(ChainHas(error.get(), "The scanner refused command " + std::to_string(c.refused)));
        EXPECT_EQ(device->GetHardwareRevision(), 0) << "nothing of a refused reply is stored";
    }
}

TEST_F(USBDeviceServicesTest, AScannerThatCannotBeIdentifiedIsNotOffered)
{
    auto scanner = std::make_shared<CScannerSimulator>("MUTE", 0x200);
    scanner->RegisterCommand(
        Services::kVersionCommand, true,
        [](CScannerSimulator&, const DeviceCommand&, DeviceCommand& reply)
        { reply.SetU8(DeviceCommand::kInfoOffset, CScannerSimulator::kInfoUnknownCommand); });
    m_backend->Plug(scanner);
    SHandledError handled;
    ASSERT_TRUE(m_registry.Errors().WaitForTopic("Scanner.Attached", handled, 5000));
    EXPECT_TRUE(ChainHas(handled, "Executing CUSBScanComm::GetHWRev"));
    EXPECT_EQ(m_manager->GetScannerCount(), 0u);
    EXPECT_TRUE(m_observer.Attached().empty());
}

TEST_F(USBDeviceServicesTest, TheFirmwarePathFollowsTheSettingAndTheRevision)
{
    struct SCase
    {
        const char* setting;
        std::uint16_t revision;
        const char* expected;
    };
    const SCase cases[] = {
        {"c:\\fw", 600, "c:/fw/VX_MBE_DL"},
        {"c:\\fw\\", 511, "c:/fw/VX_MBB_DL"},
        {"/opt/fw", 768, "/opt/fw/VX_MBG_DL"},
        // A setting that names a firmware file is the file, in any case.
        {"c:\\fw\\vx_mbg_main.bin", 0x100, "c:/fw/vx_mbg_main.bin"},
    };
    Plug("PATHS");
    CRefPtr<CUSBScanComm> comm = CommAt(0);
    for (const SCase& c : cases)
    {
        SetFirmwareFolder(c.setting);
        comm->GetDevice()->SetHardwareRevision(c.revision);
        EXPECT_EQ(comm->FirmwarePathName("DL"), c.expected) << c.setting;
    }
    SetFirmwareFolder(nullptr);
    auto error = Raised([&] { comm->FirmwarePathName("DL"); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->GetMessage(), "Error executing CUSBScanComm::FirmwarePathName().");
    EXPECT_STREQ(error->GetInnerError()->GetMessage(), "The FwPath string is missing from the registry.");
}

TEST_F(USBDeviceServicesTest, TheConfigurationTextDescribesTheActiveSetting)
{
    Plug("CONFIG");
    EXPECT_EQ(CommAt(0)->GetConfigInfoString(),
              "DEVICE INFORMATION\r\n"
              "_________________________\r\n"
              "Device Class:\t0\r\n"
              "Device Subclass:\t0\r\n"
              "Device Protocol:\t0\r\n"
              "Max packet size:\t64\r\n"
              "Vendor ID:\t\t0x1234\r\n"
              "Product ID:\t0x0001\r\n"
              "\r\n\r\n"
              "Device Configuration #1  :  (ACTIVE)\r\n"
              "____________________________________\r\n"
              "   Interface #0  :  (ACTIVE)\r\n"
              "   ____________________________________\r\n"
              "      Alternate Setting #1  :  (ACTIVE)\r\n"
              "      ____________________________________\r\n"
              "      ENDPOINT 0x04\tType:2\tPacket size: 512\tinterval:0\r\n"
              "      ENDPOINT 0x84\tType:2\tPacket size: 512\tinterval:0\r\n"
              "      ENDPOINT 0x82\tType:2\tPacket size: 512\tinterval:0\r\n"
              "      ____________________________________\r\n");
}

TEST_F(USBDeviceServicesTest, TheDataRateTestReadsTwoBlocksAndReportsItsFailures)
{
    std::shared_ptr<CScannerSimulator> scanner = Plug("RATE");
    CRefPtr<CUSBScanComm> comm = CommAt(0);
    scanner->ClearCommandLog();
    EXPECT_GT(comm->TestDataRate(), 0.0f);
    const std::vector<std::uint8_t> log = scanner->GetCommandLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), DeviceCommand::kBulkTransfer), 2);

    struct SCase
    {
        std::uint8_t info;
        std::uint32_t length;
        const char* expected;
    };
    const SCase cases[] = {
        {0, 0, "No data transfered in CUSBScanComm::TestDataRate()."},
        {CScannerSimulator::kInfoBadParameter, 16, "The scanner refused command 5"},
        {0, Services::kRateTestLength + 1, "The device announced 2097153 bytes for a transfer of 2097152."},
    };
    for (const SCase& c : cases)
    {
        scanner->RegisterCommand(DeviceCommand::kBulkTransfer, true,
                                 [c](CScannerSimulator&, const DeviceCommand&, DeviceCommand& reply)
                                 {
                                     reply.SetU8(DeviceCommand::kInfoOffset, c.info);
                                     reply.SetU32(DeviceCommand::kBulkLengthOffset, c.length);
                                 });
        auto error = Raised([&] { comm->TestDataRate(); });
        ASSERT_TRUE(error);
        EXPECT_STREQ(error->GetMessage(), "Executing CUSBScanComm::RetrieveData()");
        EXPECT_TRUE(ChainHas(error.get(), c.expected)) << c.expected;
    }
}

TEST_F(USBDeviceServicesTest, TheFirmwareLogIsCopiedIntoTheFileUntilStopped)
{
    CScratchFolder folder;
    const std::string path = folder.Path() + "/FirmwareTextLog.txt";
    std::shared_ptr<CScannerSimulator> scanner = Plug("LOG");
    CRefPtr<CUSBScanComm> comm = CommAt(0);
    comm->StartLogging(path.c_str());
    ASSERT_TRUE(
        Eventually([&] { return ReadText(path).find("Firmware log line 2 at") != std::string::npos; }));
    EXPECT_TRUE(scanner->IsLogging());
    EXPECT_EQ(ReadText(path).rfind("Firmware log line 1 at", 0), 0u) << "lines are appended in order";

    const auto start = std::chrono::steady_clock::now();
    comm->StopLogging();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(Services::kLogStopWaitMs));
    const std::string stopped = ReadText(path);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(ReadText(path), stopped) << "nothing is written after the stop";

    // A restart without a path keeps writing to the same file.
    comm->StartLogging(nullptr);
    EXPECT_TRUE(Eventually([&] { return ReadText(path).size() > stopped.size(); }));
    comm->StopLogging();
}

TEST_F(USBDeviceServicesTest, AFirmwareFileThatCannotBeSentIsRefusedBeforeAnythingIsSent)
{
    CScratchFolder folder;
    struct SCase
    {
        std::string path;
        std::string expected;
    };
    const std::string missing = folder.Path() + "/%s%n%d.bin";
    const SCase cases[] = {
        {missing, "Error opening file '" + missing + "'."},
        {folder.File("big.bin", Services::kMaxFirmwareBytes + 1),
         "Firmware file size unexpectedly large (more than 512KB)."},
    };
    std::shared_ptr<CScannerSimulator> scanner = Plug("FWREFUSE");
    CRefPtr<CUSBScanComm> comm = CommAt(0);
    for (const SCase& c : cases)
    {
        scanner->ClearCommandLog();
        auto error = Raised([&] { comm->LoadFirmware(c.path.c_str()); });
        ASSERT_TRUE(error);
        EXPECT_STREQ(error->GetMessage(), "Executing CUSBScanComm::LoadFirmware");
        EXPECT_STREQ(error->GetInnerError()->GetMessage(), c.expected.c_str());
        EXPECT_FALSE(Sent(*scanner, DeviceCommand::kBulkTransfer));
        EXPECT_FALSE(m_manager->IsInResetPendingList(comm.Get()));
    }
    EXPECT_EQ(scanner->GetRestartCount(), 0u);
}

TEST_F(USBDeviceServicesTest, AFirmwareImageTheScannerRefusesLeavesItAttached)
{
    CScratchFolder folder;
    std::shared_ptr<CScannerSimulator> scanner = Plug("FWBAD");
    CRefPtr<CUSBScanComm> comm = CommAt(0);
    scanner->InjectFault(CScannerSimulator::EFault::kBadChecksum);
    const auto start = std::chrono::steady_clock::now();
    auto error = Raised([&] { comm->LoadFirmware(folder.File("fw.bin", 4096).c_str()); });
    ASSERT_TRUE(error);
    EXPECT_TRUE(ChainHas(error.get(), "The scanner refused command 5 (reply 5, code 2)."));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "no wait for a re-attach";
    EXPECT_FALSE(m_manager->IsInResetPendingList(comm.Get()));
    EXPECT_TRUE(m_manager->IsInScannerList(comm.Get()));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(scanner->GetRestartCount(), 0u);
}

TEST_F(USBDeviceServicesTest, AResetWhileTheReadThreadRunsFailsAndSendsNothing)
{
    std::shared_ptr<CScannerSimulator> scanner = Plug("RESETBUSY");
    CRefPtr<CUSBScanComm> comm = CommAt(0);
    comm->GetScannerStatus();
    ASSERT_TRUE(comm->IsReadThreadRunning());
    scanner->ClearCommandLog();
    auto error = Raised([&] { comm->Reset(); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->GetMessage(), "Attempting to reset device handle.");
    EXPECT_STREQ(error->GetInnerError()->GetMessage(), "Cannot Reset when Read Thread is running");
    EXPECT_FALSE(Sent(*scanner, Services::kResetCommand));
    EXPECT_FALSE(m_manager->IsInResetPendingList(comm.Get()));
}

TEST_F(USBDeviceServicesTest, EveryServiceRefusesACommWithoutADevice)
{
    CRefPtr<CUSBScanComm> comm = new CUSBScanComm(m_interface.get(), std::make_unique<SUsbDeviceRecord>());
    struct SCase
    {
        std::function<void()> call;
        const char* context;
        const char* cause;
    };
    const SCase cases[] = {
        {[&] { comm->GetHWRev(nullptr); }, "Executing CUSBScanComm::GetHWRev",
         "ScanComm is attempting to load firmware but the device handle is NULL."},
        {[&] { comm->LoadFirmware("/nonexistent"); }, "Executing CUSBScanComm::LoadFirmware",
         "ScanComm is attempting to load firmware but the device handle is NULL."},
        {[&] { comm->Reset(); }, "Attempting to reset device handle.",
         "ScanComm is attempting a reset but the device handle is NULL."},
        {[&] { comm->TestDataRate(); }, "Executing CUSBScanComm::RetrieveData()",
         "ScanComm is attempting to retrieve data but the device handle is NULL."},
        {[&] { comm->StartLogging(nullptr); }, "Starting the scanner text logging.",
         "ScanComm is attempting to start logging but the device handle is NULL."},
        {[&] { comm->GetConfigInfoString(); }, "Executing CUSBScanComm::GetConfigInfoString()",
         "ScanComm is attempting to read the configuration but the device handle is NULL."},
    };
    for (const SCase& c : cases)
    {
        auto error = Raised([&] { c.call(); });
        ASSERT_TRUE(error) << c.context;
        EXPECT_STREQ(error->GetMessage(), c.context);
        EXPECT_TRUE(ChainHas(error.get(), c.cause)) << c.context;
    }
}

TEST_F(USBDeviceServicesTest, ALogThreadStuckInATransferIsStoppedWithoutBeingKilled)
{
    CScratchFolder folder;
    const std::string path = folder.Path() + "/log.txt";
    std::shared_ptr<CScannerSimulator> scanner = Plug("STUCKLOG");
    CRefPtr<CUSBScanComm> comm = CommAt(0);
    comm->StartLogging(path.c_str());
    ASSERT_TRUE(Eventually([&] { return !ReadText(path).empty(); }));
    // From now on every log read waits for a reply that never comes.
    scanner->InjectFault(CScannerSimulator::EFault::kSilent);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const auto start = std::chrono::steady_clock::now();
    comm->StopLogging();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Stopped for good: a new start makes a new thread.
    scanner->ClearFaults();
    const std::size_t before = ReadText(path).size();
    comm->StartLogging(nullptr);
    EXPECT_TRUE(Eventually([&] { return ReadText(path).size() > before; }));
    comm->StopLogging();
}

TEST_F(USBDeviceServicesTest, ALogThreadThatCannotStartReportsWhy)
{
    CScratchFolder folder;
    std::shared_ptr<CScannerSimulator> scanner = Plug("DEADLOG");
    CRefPtr<CUSBScanComm> comm = CommAt(0);
    scanner->InjectFault(CScannerSimulator::EFault::kStallCommandPipe);
    comm->StartLogging((folder.Path() + "/log.txt").c_str());
    SHandledError handled;
    ASSERT_TRUE(m_registry.Errors().WaitForTopic("Internal.Log", handled, 5000));
    EXPECT_EQ(handled.message, "Error occurred in the ScanComm LogThread");
    EXPECT_EQ(handled.severity, 4);
    EXPECT_TRUE(ChainHas(handled, "Executing CUSBScanComm::Command()"));
    scanner->ClearFaults();
    comm->StopLogging();
}
