#include "device/parts/ADC_CCDFactory.h"
#include "device/parts/AOET_LS0195_Heated.h"
#include "device/parts/DiffuseSourceFactory.h"
#include "device/parts/FanFactory.h"
#include "device/parts/ImageSensorFactory.h"
#include "device/parts/LaserSourceFactory.h"
#include "device/parts/LensFactory.h"
#include "device/parts/ScannerConfigFactory.h"
#include "device/parts/tests/PartSimulatorFixture.h"
#include "device/simulator/SimulatedEeprom.h"
#include "device/simulator/SimulatedLasers.h"
#include "device/simulator/SimulatedSensors.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace
{
constexpr const char* kSeparator = "\r\n----------------------------------------\r\n\r\n";

// One logged command: its code, the part's description and the first 18 parameter bytes.
struct SLogged
{
    std::function<void()> call;
    std::uint8_t code;
    const char* text;
    std::vector<std::uint8_t> params;
};

std::string Entry(const SLogged& logged)
{
    char head[32];
    std::snprintf(head, sizeof head, "COMMAND: 0x%02X. \r\n\r\n", logged.code);
    std::string entry =
        std::string(kSeparator) + head + logged.text + "\r\nMAGIC NUMBER:0xBEEF\tINFO#:0x0\r\nPARAMS: 0x";
    for (std::size_t i = 0; i < 18; ++i)
    {
        char param[8];
        std::snprintf(param, sizeof param, "%2X,", i < logged.params.size() ? logged.params[i] : 0);
        entry += param;
    }
    return entry;
}

class PartCommandLogTest : public CPartSimulatorFixture
{
protected:
    void SetUp() override
    {
        CPartSimulatorFixture::SetUp();
        m_lasers = std::make_unique<CSimulatedLasers>(*m_scanner);
        m_eeprom = std::make_unique<CSimulatedEeprom>(*m_scanner);
        m_sensors = std::make_unique<CSimulatedSensors>(*m_scanner);
    }
    void TearDown() override
    {
        CPartSimulatorFixture::TearDown();
        m_sensors.reset();
        m_eeprom.reset();
        m_lasers.reset();
    }

    std::unique_ptr<CSimulatedLasers> m_lasers;
    std::unique_ptr<CSimulatedEeprom> m_eeprom;
    std::unique_ptr<CSimulatedSensors> m_sensors;
};

TEST_F(PartCommandLogTest, EveryPartsCommandIsLoggedWithItsTextAndPacket)
{
    CRefPtr<IFan> fan = Attached(FanFactory::CreatePart(0));
    CRefPtr<ILightSource> light = Attached(DiffuseSourceFactory::CreatePart(0));
    CRefPtr<CLaserSource> oldLasers = Attached(LaserSourceFactory::CreatePart(0));
    CRefPtr<CLaserSource> boards = Attached(LaserSourceFactory::CreatePart(0x100));
    CRefPtr<IScannerConfig> config = Attached(ScannerConfigFactory::CreatePart(0));
    CRefPtr<ILens> lens = Attached(LensFactory::CreatePart(0x200, 7.0, false));
    CRefPtr<IImageSensor> camera = Attached(ImageSensorFactory::CreatePart(0));
    CRefPtr<IAnalogDigitalConverter> adc = Attached(ADC_CCDFactory::CreatePart(0));
    const SLogged logged[] = {
        {[&] { fan->Spin(33); }, 0x1E, "IFan::Spin...power = 165", {0xA5, 0}},
        {[&] { light->SetRawIntensity(2500, 2); },
         0x1F,
         "ILightSource::> SetRawIntensity source#: 2, intensity: 2500.",
         {0xC4, 0x09}},
        {[&] { oldLasers->SetRawIntensity(2500, 1); },
         0x35,
         "CLaserSource::> Setting laser id 1 to intensity 0x9C4",
         {3, 1, 3, 3}},
        {[&] { boards->GetBankCount(); }, 0x38, "CPicLaserSource::> GetBankCount", {4, 0x5F, 2, 1, 0, 0x5C}},
        {[&] { boards->RefreshSettings(); }, 0x39, "CPicLaserSource::> RefreshSettings", {}},
        {[&] { config->SetScannerLogo(3); }, 0x36, "CScannerConfig::> Set Scanner Logo", {3}},
        {[&] { lens->SetLensHeaterTargetTempC(false); },
         0x13,
         "CAOET_LS0195_Heated::SetLensHeaterTargetTempC",
         {0, 0, 0, 0, 0xAB, 0x0A, 0xAB, 0x0A, 0, 0, 0, 0, 60, 0, 20, 0, 50, 0}},
        {[&] { camera->SetCameraRegisterValue(0x2A, 0x5C, 3); },
         0x33,
         "COmnivision3620::> Updating Omnivision register settings.",
         {0x5C, 0x2A, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 3}},
        {[&] { adc->SetRegisterValue(0x12, 0x3F); },
         0x3A,
         "CADC::> Updating AFE register settings.",
         {0x12, 0x3F}},
    };
    const std::string path = (std::filesystem::path(::testing::TempDir()) / "PartCommands.log").string();
    std::filesystem::remove(path);
    m_monitor->WriteCommandLog(path.c_str(), true, true, false);
    std::filesystem::remove(path);

    std::string expected;
    for (const SLogged& entry : logged)
    {
        entry.call();
        expected += Entry(entry);
    }
    m_monitor->WriteCommandLog(path.c_str(), true, true, false);
    std::stringstream log;
    log << std::ifstream(path, std::ios::binary).rdbuf();
    std::filesystem::remove(path);
    EXPECT_EQ(log.str(), expected);
}
} // namespace
