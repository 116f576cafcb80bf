#include "device/controllers/FanController.h"
#include "device/controllers/PersistentStoreController.h"
#include "device/controllers/ScannerConfigController.h"
#include "device/controllers/tests/ControllerTestSupport.h"
#include "device/parts/ScannerConfig.h"
#include "device/parts/tests/PartSimulatorFixture.h"
#include "device/simulator/SimulatedEeprom.h"

#include <functional>

namespace
{
constexpr const char* kNullPointer = "NULL pointer in VALIDATE_POINTER_VX";

class PartControllersTest : public CPartSimulatorFixture
{
protected:
    void SetUp() override
    {
        CPartSimulatorFixture::SetUp();
        m_eeprom = std::make_unique<CSimulatedEeprom>(*m_scanner);
        m_fan = new CFanController(0x200, CRefPtr<IDeviceCommandMonitor>(m_monitor));
        m_config = new CScannerConfigController(0x200, CRefPtr<IDeviceCommandMonitor>(m_monitor));
    }
    void TearDown() override
    {
        m_fan = nullptr;
        m_config = nullptr;
        CPartSimulatorFixture::TearDown();
        m_eeprom.reset();
    }

    std::unique_ptr<CSimulatedEeprom> m_eeprom;
    CRefPtr<CFanController> m_fan;
    CRefPtr<CScannerConfigController> m_config;
};

TEST_F(PartControllersTest, EachControllerAcceptsOnlyItsOwnCalibrationType)
{
    CRefPtr<CPersistentStoreController> store =
        new CPersistentStoreController(0x200, CRefPtr<IDeviceCommandMonitor>(m_monitor));
    ExpectOnlyCalibrationType(*m_config, IScannerCalibration::kScannerConfig);
    ExpectOnlyCalibrationType(*store, IScannerCalibration::kPersistentStore);
    // The fan takes every calibration, and none.
    for (std::int32_t type : {3, 5, 7, 8, 9, 10, 16, 0, -1})
    {
        EXPECT_NO_THROW(m_fan->SetCalibration(CRefPtr<IScannerCalibration>(new CCalibrationOfType(type))));
    }
    EXPECT_NO_THROW(m_fan->SetCalibration(nullptr));
}

struct SUnreadyCase
{
    const char* name;
    std::function<void(CFanController&, CScannerConfigController&)> call;
    std::vector<std::string> chain;
};

TEST_F(PartControllersTest, OperationsBeforeTheirPartExistsFailWithTheNullPointerError)
{
    const SUnreadyCase cases[] = {
        {"Spin",
         [](CFanController& f, CScannerConfigController&) { f.Spin(50); },
         {"Error in method CFanController::Spin()", kNullPointer}},
        {"Stop",
         [](CFanController& f, CScannerConfigController&) { f.Stop(); },
         {"Error in method CFanController::Stop()", kNullPointer}},
        {"AutoManage",
         [](CFanController& f, CScannerConfigController&) { f.EnableScannerAutoManage(true, 92.0); },
         {"Error in method CFanController::EnableScannerAutoManage()", kNullPointer}},
        {"GetHardwareRevision",
         [](CFanController&, CScannerConfigController& c) { c.GetHardwareRevision(); },
         {"Error in method GetHardwareRevision()", kNullPointer}},
        {"GetFirmwareRevision",
         [](CFanController&, CScannerConfigController& c) { c.GetFirmwareRevision(); },
         {"Error in method GetFirmwareRevision()", kNullPointer}},
        {"GetMainboardTempC",
         [](CFanController&, CScannerConfigController& c) { c.GetMainboardTempC(); },
         {"Error in methodCScannerConfig::GetMainboardTempC()", kNullPointer}},
        {"EnablePowerManagement",
         [](CFanController&, CScannerConfigController& c) { c.EnablePowerManagement(true); },
         {"Error in method EnablePowerManagement()", kNullPointer}},
        {"EnableScannerWDT",
         [](CFanController&, CScannerConfigController& c) { c.EnableScannerWDT(); },
         {kNullPointer}},
        {"GetMainboardTempF",
         [](CFanController&, CScannerConfigController& c) { c.GetMainboardTempF(); },
         {kNullPointer}},
    };
    for (const SUnreadyCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorChain([&] { c.call(*m_fan, *m_config); }), c.chain);
    }
    EXPECT_TRUE(m_scanner->GetReceivedCommands(IFan::kCmdFan).empty());
}

TEST_F(PartControllersTest, FirmwareLoadingNeedsTheMonitorLinkedToItsScanComm)
{
    CRefPtr<CDeviceCommandMonitor> unlinked = new CDeviceCommandMonitor();
    CRefPtr<CScannerConfigController> config =
        new CScannerConfigController(0x200, CRefPtr<IDeviceCommandMonitor>(unlinked));
    EXPECT_EQ(ErrorChain([&] { config->LoadFirmware("VX_MBE_DL"); }),
              (std::vector<std::string>{"Executing CScannerConfigController::LoadFirmware()", kNullPointer}));
}

TEST_F(PartControllersTest, MainboardTemperatureInEveryUnit)
{
    m_config->Initialize();
    m_eeprom->SetMainboardTemperature(3000);
    m_monitor->ClearScannerStatus();
    EXPECT_DOUBLE_EQ(m_config->GetMainboardTempK(), 300.15);
    EXPECT_NEAR(m_config->GetMainboardTempC(), 27.0, 1e-9);
    EXPECT_NEAR(m_config->GetMainboardTempF(), 80.6, 1e-9);
    EXPECT_EQ(m_config->GetHardwareRevision(), 0x200u);
}

TEST_F(PartControllersTest, FanPowerReachesTheScannerWithinItsRange)
{
    // A negative power must not wrap round to full speed.
    const std::pair<std::int32_t, std::uint16_t> cases[] = {{-5, 50}, {0, 50}, {40, 200}, {250, 500}};
    m_fan->Initialize();
    std::size_t count = 0;
    for (const auto& [percent, drive] : cases)
    {
        SCOPED_TRACE(percent);
        m_fan->Spin(percent);
        const std::vector<DeviceCommand> sent = Sent(IFan::kCmdFan, ++count);
        ASSERT_EQ(sent.size(), count);
        EXPECT_EQ(sent.back().U16(IFan::kDriveOffset), drive);
    }
}

TEST_F(PartControllersTest, ConfigurationSettingsReachThePartAndTheirFailuresReachTheCaller)
{
    m_config->Initialize();
    m_config->EnableScannerWDT();
    m_config->SetScannerLogo(3);
    ASSERT_EQ(Sent(CScannerConfig::kCmdConfig, 2).size(), 2u);
    EXPECT_EQ(m_eeprom->ConfigValues(), (std::vector<std::uint32_t>{CScannerConfig::kWatchdogEnable, 3}));

    m_scanner->InjectFault(CScannerSimulator::EFault::kStallCommandPipe, 100);
    EXPECT_EQ(ErrorChain([&] { m_config->ServiceScannerWDT(); }).front(),
              "Error in CScannerConfig::ServiceScannerWDT()");
    EXPECT_EQ(ErrorChain([&] { m_config->EnablePowerManagement(true); }), std::vector<std::string>{});
}
} // namespace
