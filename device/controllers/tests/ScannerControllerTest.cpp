#include "device/controllers/ScannerController.h"
#include "device/USBDeviceServices.h"
#include "device/controllers/CameraController.h"
#include "device/controllers/ColorFilterController.h"
#include "device/controllers/ILaserArrayController.h"
#include "device/controllers/LaserArrayController.h"
#include "device/controllers/NullColorFilterController.h"
#include "device/controllers/PandriveController.h"
#include "device/controllers/PandriveControllerM.h"
#include "device/controllers/PicLaserArrayController.h"
#include "device/controllers/ScannerControllerFactory.h"
#include "device/controllers/TurntableController.h"
#include "device/controllers/TurntableControllerM.h"
#include "device/controllers/TurntableControllerM_TTS.h"
#include "device/parts/IFan.h"
#include "device/parts/Temperature.h"
#include "device/simulator/SimulatedBoardCommand.h"
#include "device/simulator/SimulatedEeprom.h"
#include "device/simulator/SimulatedLasers.h"
#include "device/simulator/SimulatedLights.h"
#include "device/simulator/SimulatedMotors.h"
#include "device/simulator/SimulatedSensors.h"
#include "device/tests/ScannerRigFixture.h"
#include "shared/platform/IPlatformRegistry.h"
#include "shared/platform/PathManager.h"
#include "shared/platform/PlatformFactory.h"
#include "shared/platform/tests/FileTestSupport.h"
#include "shared/platform/tests/ScratchEnvironment.h"

#include <chrono>
#include <typeinfo>

namespace
{
template <class Call> std::vector<std::string> ErrorChain(Call&& call)
{
    const std::unique_ptr<CError> error = Raised(std::forward<Call>(call));
    return MessageChain(error.get());
}

// A scanner with every part simulated, on the bus of the rig.
struct SFullScanner
{
    explicit SFullScanner(std::shared_ptr<CScannerSimulator> simulator)
        : scanner(std::move(simulator)), board(*scanner), motors(*scanner), lights(*scanner),
          lasers(*scanner), sensors(*scanner), eeprom(*scanner, 8)
    {
        board.Join();
    }
    std::shared_ptr<CScannerSimulator> scanner;
    CSimulatedBoardCommand board;
    CSimulatedMotors motors;
    CSimulatedLights lights;
    CSimulatedLasers lasers;
    CSimulatedSensors sensors;
    CSimulatedEeprom eeprom;
};

class ScannerControllerTest : public CScannerRigFixture
{
protected:
    void TearDown() override
    {
        m_controller = nullptr;
        CScannerRigFixture::TearDown();
        m_full.reset();
    }

    // Plugs a fully simulated scanner in and builds a controller on its scan comm, not booted.
    CRefPtr<CScannerController> Attach(std::uint16_t revision)
    {
        m_full = std::make_unique<SFullScanner>(std::make_shared<CScannerSimulator>("SN4711", revision));
        m_backend->Plug(m_full->scanner);
        EXPECT_TRUE(Eventually([&] { return m_manager->GetScannerCount() == 1; }));
        m_controller = new CScannerController(m_manager->GetAttachedScanner(0)->GetScanComm(), revision);
        return m_controller;
    }

    void SetFirmwareFolder(const std::string& folder)
    {
        CRefPtr<CPathManager> paths = new CPathManager();
        paths->SetPath(CUSBDeviceServices::kFirmwarePathId, folder.c_str(), false);
        m_registry.System().SetPathManager(paths.Get());
    }

    std::unique_ptr<SFullScanner> m_full;
    CRefPtr<CScannerController> m_controller;
};

template <class T, class U> bool Is(const CRefPtr<U>& object)
{
    return object && typeid(*object.Get()) == typeid(T);
}

struct SRevisionCase
{
    std::uint16_t revision;
    bool pandriveM;
    bool colorFilter;
    bool picLasers;
    const std::type_info& turntable;
};

class ScannerControllerRevisionTest : public ScannerControllerTest,
                                      public ::testing::WithParamInterface<SRevisionCase>
{
};

TEST_P(ScannerControllerRevisionTest, BootBuildsThePartControllersOfTheRevision)
{
    const SRevisionCase& c = GetParam();
    CRefPtr<CScannerController> controller = Attach(c.revision);
    controller->BootUp(false, true);
    EXPECT_EQ(controller->GetHardwareRevision(), c.revision);
    EXPECT_EQ(Is<CPandriveControllerM>(controller->GetPandriveController()), c.pandriveM);
    EXPECT_EQ(Is<CPandriveController>(controller->GetPandriveController()), !c.pandriveM);
    EXPECT_EQ(Is<CColorFilterController>(controller->GetColorFilterController()), c.colorFilter);
    EXPECT_EQ(Is<CNullColorFilterController>(controller->GetColorFilterController()), !c.colorFilter);
    EXPECT_EQ(Is<CPicLaserArrayController>(controller->GetLaserArrayController()), c.picLasers);
    EXPECT_EQ(Is<CLaserArrayController>(controller->GetLaserArrayController()), !c.picLasers);
    for (const CRefPtr<ITurntableController>& turntable :
         {controller->GetTurntableController(), controller->GetTurntable2Controller()})
    {
        ASSERT_TRUE(turntable);
        EXPECT_EQ(typeid(*turntable.Get()), c.turntable);
    }
    EXPECT_TRUE(Is<CCameraController>(controller->GetCameraController()));
    EXPECT_TRUE(controller->GetDiffuseSourceController());
    EXPECT_TRUE(controller->GetPersistentStoreController());
    EXPECT_TRUE(controller->GetScannerConfigController());
    EXPECT_TRUE(controller->GetFanController());
    // Boot without firmware sends neither boot code nor firmware.
    EXPECT_TRUE(m_full->scanner->GetFirmware().empty());
    EXPECT_EQ(m_full->scanner->GetRestartCount(), 0u);

    controller->Shutdown();
    EXPECT_FALSE(controller->GetPandriveController());
    EXPECT_FALSE(controller->GetFanController());
}

INSTANTIATE_TEST_SUITE_P(
    EveryRevision, ScannerControllerRevisionTest,
    ::testing::Values(SRevisionCase{0, false, false, false, typeid(CTurntableController)},
                      SRevisionCase{1, false, false, false, typeid(CTurntableController)},
                      SRevisionCase{0x100, true, false, true, typeid(CTurntableControllerM)},
                      SRevisionCase{0x101, true, false, true, typeid(CTurntableControllerM_TTS)},
                      SRevisionCase{0x102, true, false, true, typeid(CTurntableController)},
                      SRevisionCase{0x103, true, false, true, typeid(CTurntableController)},
                      SRevisionCase{0x104, true, false, true, typeid(CTurntableController)},
                      SRevisionCase{0x200, true, false, true, typeid(CTurntableController)},
                      SRevisionCase{0x300, true, true, true, typeid(CTurntableController)}));

TEST_F(ScannerControllerTest, AnUnknownRevisionIsRefusedWithNoPartControllerBuilt)
{
    CRefPtr<CScannerController> controller = Attach(0x105);
    EXPECT_EQ(
        ErrorChain([&] { controller->BootUp(false, true); }),
        (std::vector<std::string>{"Executing CScannerController::BootUp()",
                                  "Unreconized scanner revision (0x105) in CScannerController::BootUp"}));
    EXPECT_FALSE(controller->GetPandriveController());
    EXPECT_FALSE(controller->GetFanController());
    // The boot lock was given back.
    controller->Shutdown();
}

TEST_F(ScannerControllerTest, FirmwareIsDownloadedOncePerBoot)
{
    CScratchFolder folder;
    const std::vector<std::uint8_t> firmware(4096, 0x5A);
    WriteFileBytes(folder.Path() + "/VX_MBE_DL", std::string(firmware.begin(), firmware.end()));
    SetFirmwareFolder(folder.Path());
    CRefPtr<CScannerController> controller = Attach(0x200);

    controller->BootUp(false, true);
    EXPECT_TRUE(m_full->scanner->GetFirmware().empty());
    controller->BootUp(true, false);
    EXPECT_EQ(m_full->scanner->GetFirmware(), firmware);
    const std::uint32_t restarts = m_full->scanner->GetRestartCount();
    EXPECT_GE(restarts, 1u);
    controller->BootUp(true, false);
    EXPECT_EQ(m_full->scanner->GetRestartCount(), restarts);

    // A missing firmware file leaves the controller booted with no firmware.
    controller->Shutdown();
    SetFirmwareFolder(folder.Path() + "/none");
    EXPECT_FALSE(ErrorChain([&] { controller->BootUp(true, false); }).empty());
    EXPECT_TRUE(controller->GetFanController());
}

TEST_F(ScannerControllerTest, WaitsAreBoundedByTheirTimeOut)
{
    CRefPtr<CScannerController> controller = Attach(0x200);
    EXPECT_EQ(ErrorChain([&] { controller->WaitForTurntableReady(0); }),
              (std::vector<std::string>{"Error in CScannerController::INT WaitForTurntableReady()",
                                        "NULL pointer in VALIDATE_POINTER_VX"}));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(controller->WaitForLaserBoardReady(250), -1);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_LT(waited, std::chrono::seconds(2));
}

TEST_F(ScannerControllerTest, ByteWideMemoryIsReadOneByteBehind)
{
    CRefPtr<CScannerController> controller = Attach(0x200);
    m_full->scanner->SetMemory(2, 3, {9, 10, 11, 12, 13, 14, 15, 16});
    std::uint32_t address = 2;
    std::uint32_t length = 4;
    controller->ReadDeviceMemory(address, length, 3, 2);
    EXPECT_EQ(length, 4u);
    std::vector<DeviceCommand> sent = m_full->scanner->GetReceivedCommands(DeviceCommand::kBulkTransfer);
    // Identification at the attach read the serial-number block before.
    ASSERT_GE(sent.size(), 4u);
    sent.erase(sent.begin(), sent.end() - 4);
    const std::pair<std::uint32_t, std::uint32_t> expected[] = {{2, 5}, {3, 2}, {4, 2}, {5, 2}};
    for (std::size_t i = 0; i < sent.size(); ++i)
    {
        EXPECT_EQ(sent[i].U32(DeviceCommand::kBulkAddressOffset), expected[i].first) << i;
        EXPECT_EQ(sent[i].U32(DeviceCommand::kBulkLengthOffset), expected[i].second) << i;
    }
}

TEST_F(ScannerControllerTest, AFailedOrRefusedQueryKeepsNothing)
{
    CRefPtr<CScannerController> controller = Attach(0x200);
    std::uint32_t block[5] = {1, 2, 3, 4, 5};
    // No handler answers command 43: the reply is refused, so its words are no answer.
    EXPECT_FALSE(ErrorChain([&] { controller->QueryBlock43(block); }).empty());
    m_full->scanner->InjectFault(CScannerSimulator::EFault::kStallCommandPipe, 100);
    std::uint32_t versions[4] = {7, 7, 7, 7};
    EXPECT_FALSE(
        ErrorChain([&]
                   { controller->GetFirmwareVersions(versions[0], versions[1], versions[2], versions[3]); })
            .empty());
    EXPECT_EQ(std::vector<std::uint32_t>(block, block + 5), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(std::vector<std::uint32_t>(versions, versions + 4), (std::vector<std::uint32_t>{7, 7, 7, 7}));
}

TEST_F(ScannerControllerTest, TheManagerGivesEveryAttachedScannerABootedController)
{
    ScannerControllerFactory::InstallIn(*m_manager);
    m_full = std::make_unique<SFullScanner>(std::make_shared<CScannerSimulator>("SN0815", 0x300));
    m_backend->Plug(m_full->scanner);
    ASSERT_TRUE(Eventually([&] { return m_manager->GetScannerCount() == 1; }));
    ASSERT_TRUE(Eventually([&] { return m_manager->GetAttachedScannerController(0) != nullptr; }));
    CRefPtr<IRefCounted> built = m_manager->GetAttachedScannerController(0);
    auto* controller = dynamic_cast<IScannerController*>(built.Get());
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->GetFanController());
    EXPECT_EQ(controller->GetHardwareRevision(), 0x300u);
    controller->Shutdown();
    m_manager->SetControllerBuilder(nullptr);
}
TEST_F(ScannerControllerTest, DepthRangeChoosesTheImagerAndLeavesItForAnUnknownRange)
{
    CRefPtr<CScannerController> controller = Attach(0x300);
    controller->BootUp(false, true);
    const std::pair<std::int32_t, std::int32_t> cases[] = {{1, 4}, {0, 3}, {2, 4}, {3, 4}, {-1, 4}};
    for (const auto& [range, imager] : cases)
    {
        controller->SetDepthRange(range);
        EXPECT_EQ(controller->GetCameraController()->GetImageSensorID(), imager) << range;
    }
    controller->Shutdown();
    EXPECT_EQ(
        ErrorChain([&] { controller->SetDepthRange(0); }),
        (std::vector<std::string>{"Error in method SetDepthRange()", "NULL pointer in VALIDATE_POINTER_VX"}));
}

TEST(ScannerControllerFirmwareName, ComesFromTheFolderSettingAndTheRevision)
{
    CScratchEnvironment environment;
    const struct
    {
        const char* setting;
        std::uint32_t revision;
        const char* expected;
    } cases[] = {
        {"c:\\fw", 0x200, "c:/fw/VX_MBE_DL"},
        {"c:\\fw\\", 0x300, "c:/fw/VX_MBG_DL"},
        {"/opt/fw", 0x1FF, "/opt/fw/VX_MBB_DL"},
        {"c:\\fw\\vx_mbb_dl", 0x300, "c:/fw/vx_mbb_dl"},
    };
    CRefPtr<IPlatformRegistry> registry(CPlatformFactory::GetSingleton()->CreateRegistry());
    registry->GotoProduct(false, "Varnholt", "Orvelle", false);
    for (const auto& c : cases)
    {
        ASSERT_TRUE(registry->SetProperty("General", "FwPath", c.setting));
        CRefPtr<CScannerController> controller = new CScannerController(nullptr, c.revision);
        EXPECT_EQ(controller->FirmwarePathName("DL"), c.expected) << c.setting;
    }
    ASSERT_TRUE(registry->SetProperty("General", "FwPath", nullptr));
    CRefPtr<CScannerController> controller = new CScannerController(nullptr, 0x200);
    EXPECT_EQ(ErrorChain([&] { controller->FirmwarePathName("DL"); }),
              (std::vector<std::string>{"Error executing CScannerController::FirmwarePathName().",
                                        "The FwPath string is missing from the registry."}));
}

TEST_F(ScannerControllerTest, AFailedBootIsReportedAndTheNextBootRecovers)
{
    CRefPtr<CScannerController> controller = Attach(0x200);
    m_full->scanner->InjectFault(CScannerSimulator::EFault::kStallCommandPipe, 1000);
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> chain = ErrorChain([&] { controller->BootUp(false, true); });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(chain.front(), "Executing CScannerController::BootUp()");
    EXPECT_FALSE(controller->GetFanController());

    m_full->scanner->ClearFaults();
    m_manager->GetAttachedScanner(0)->GetScanComm()->ResetPipe(4);
    controller->BootUp(false, true);
    EXPECT_TRUE(controller->GetFanController());
}

TEST_F(ScannerControllerTest, AResetScannerComesBackAndBootsAgain)
{
    CRefPtr<CScannerController> controller = Attach(0x200);
    controller->BootUp(false, true);
    const std::vector<std::string> resetChain = ErrorChain([&] { controller->ResetScanner(); });
    EXPECT_TRUE(resetChain.empty()) << ::testing::PrintToString(resetChain);
    EXPECT_FALSE(controller->GetFanController());
    EXPECT_EQ(m_full->scanner->GetRestartCount(), 1u);
    ASSERT_TRUE(Eventually([&] { return m_manager->GetScannerCount() == 1; }));
    controller->BootUp(false, true);
    EXPECT_TRUE(controller->GetFanController());
    EXPECT_EQ(controller->GetHardwareRevision(), 0x200u);
}

// Revisions from 0x200 on have a heated lens: the fan starts earlier and both heaters go on.
class ScannerControllerThermalTest
    : public ScannerControllerTest,
      public ::testing::WithParamInterface<std::tuple<std::uint16_t, double, std::size_t>>
{
};

TEST_P(ScannerControllerThermalTest, ThermalManagementFollowsTheLens)
{
    const auto& [revision, threshold, heaterCommands] = GetParam();
    CRefPtr<CScannerController> controller = Attach(revision);
    controller->BootUp(false, true);
    m_full->scanner->ClearCommandLog();
    controller->EnableThermalManagement(true);
    ASSERT_TRUE(Eventually([&] { return !m_full->scanner->GetReceivedCommands(IFan::kCmdFan).empty(); }));
    EXPECT_EQ(m_full->scanner->GetReceivedCommands(IFan::kCmdFan).back().U16(IFan::kThresholdOffset),
              FahrenheitToTenthsKelvin(threshold));
    EXPECT_TRUE(
        Eventually([&] { return m_full->scanner->GetReceivedCommands(19).size() >= heaterCommands; }));
    EXPECT_EQ(m_full->scanner->GetReceivedCommands(19).size(), heaterCommands);
}

INSTANTIATE_TEST_SUITE_P(HeatedAndPlainLens, ScannerControllerThermalTest,
                         ::testing::Values(std::make_tuple(std::uint16_t{0x104}, 92.0, std::size_t{0}),
                                           std::make_tuple(std::uint16_t{0x200}, 75.0, std::size_t{2})));
} // namespace
