#include "device/parts/ScannerConfig.h"
#include "device/parts/ScannerConfigFactory.h"
#include "device/parts/tests/PartSimulatorFixture.h"
#include "device/simulator/SimulatedEeprom.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace
{
class ScannerConfigTest : public CPartSimulatorFixture
{
protected:
    void SetUp() override
    {
        CPartSimulatorFixture::SetUp();
        m_eeprom = std::make_unique<CSimulatedEeprom>(*m_scanner);
        m_config = Attached(ScannerConfigFactory::CreatePart(0x104));
    }
    void TearDown() override
    {
        CPartSimulatorFixture::TearDown();
        m_eeprom.reset();
    }

    std::unique_ptr<CSimulatedEeprom> m_eeprom;
    CRefPtr<IScannerConfig> m_config;
};

using ConfigCall = std::function<void(IScannerConfig&)>;
struct SConfigCase
{
    ConfigCall call;
    std::uint32_t value;
    const char* failure;
};
const SConfigCase kConfigCases[] = {
    {[](IScannerConfig& c) { c.EnableScannerWDT(); }, CScannerConfig::kWatchdogEnable,
     "Error in CScannerConfig::EnableScannerWDT()"},
    {[](IScannerConfig& c) { c.ServiceScannerWDT(); }, CScannerConfig::kWatchdogService,
     "Error in CScannerConfig::ServiceScannerWDT()"},
    {[](IScannerConfig& c) { c.SetScannerLogo(3); }, 3, "Error in CScannerConfig::SetScannerLogo()"},
    {[](IScannerConfig& c) { c.EnableScannerUpdateLB(); }, 0x20,
     "Error in CScannerConfig::EnableScannerUpdateLB()"},
    {[](IScannerConfig& c) { c.EnableScannerUpdateTT(); }, 0x10,
     "Error in CScannerConfig::EnableScannerUpdateTT()"},
};

TEST_F(ScannerConfigTest, EachSettingSendsItsValueInTheConfigurationCommand)
{
    for (const SConfigCase& c : kConfigCases)
    {
        c.call(*m_config);
    }
    const std::vector<DeviceCommand> sent = Sent(CScannerConfig::kCmdConfig, std::size(kConfigCases));
    ASSERT_EQ(sent.size(), std::size(kConfigCases));
    for (std::size_t i = 0; i < sent.size(); ++i)
    {
        std::vector<std::uint8_t> expected(56, 0);
        for (std::size_t b = 0; b < 4; ++b)
        {
            expected[b] = static_cast<std::uint8_t>(kConfigCases[i].value >> (8 * b));
        }
        EXPECT_EQ(Params(sent[i], 56), expected) << i;
    }
    EXPECT_EQ(m_eeprom->ConfigValues().size(), std::size(kConfigCases));

    const std::string path =
        (std::filesystem::path(::testing::TempDir()) / "ScannerConfigCommand.log").string();
    std::filesystem::remove(path);
    m_monitor->WriteCommandLog(path.c_str(), true, true, false);
    std::stringstream log;
    log << std::ifstream(path, std::ios::binary).rdbuf();
    std::string params = " 3,";
    for (int i = 1; i < 18; ++i)
    {
        params += " 0,";
    }
    EXPECT_NE(log.str().find("COMMAND: 0x36. \r\n\r\nCScannerConfig::> Set Scanner Logo\r\n"
                             "MAGIC NUMBER:0xBEEF\tINFO#:0x0\r\nPARAMS: 0x" +
                             params),
              std::string::npos)
        << log.str();
    std::filesystem::remove(path);
}

TEST_F(ScannerConfigTest, ReadingsComeFromTheStatus)
{
    m_eeprom->SetPowerSupply(2, 5000);
    m_eeprom->SetPowerSupply(3, 11950);
    m_eeprom->SetMainboardTemperature(3000);
    m_monitor->ClearScannerStatus();
    EXPECT_DOUBLE_EQ(m_config->GetPowerSupplyVoltage(2), 5.0);
    EXPECT_DOUBLE_EQ(m_config->GetPowerSupplyVoltage(3), 11.95);
    EXPECT_DOUBLE_EQ(m_config->GetMainboardTempK(), 300.15);
    EXPECT_EQ(ErrorChain([&] { m_config->GetPowerSupplyVoltage(4); }),
              (std::vector<std::string>{
                  "Error executing CScannerConfig::GetPowerSupplyValtage()",
                  "Unknown powersupply ID passed to CScannerConfig::GetPowerSupplyVoltage()"}));
    m_config->EnablePowerManagement(true);
}

TEST_F(ScannerConfigTest, AFailedSendReachesTheCallerInTheSettingsMessage)
{
    CRefPtr<IScannerConfig> loose = ScannerConfigFactory::CreatePart(0);
    m_scanner->InjectFault(CScannerSimulator::EFault::kStallCommandPipe, 100);
    for (const SConfigCase& c : kConfigCases)
    {
        for (IScannerConfig* config : {loose.Get(), m_config.Get()})
        {
            const std::vector<std::string> chain = ErrorChain([&] { c.call(*config); });
            ASSERT_GE(chain.size(), 2u);
            EXPECT_EQ(chain[0], c.failure);
        }
    }
    EXPECT_EQ(ErrorChain([&] { loose->RefreshSettings(); }).front(),
              "Invalid call IScannerPart::RefreshSettings()");
}
} // namespace
