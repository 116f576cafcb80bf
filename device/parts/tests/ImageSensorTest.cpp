#include "device/parts/CCDFactory.h"
#include "device/parts/ImageSensorFactory.h"
#include "device/parts/Omnivision3620.h"
#include "device/parts/ToshibaT8E84Sensor.h"
#include "device/parts/tests/PartSimulatorFixture.h"
#include "device/simulator/SimulatedSensors.h"

#include <array>
#include <typeinfo>

namespace
{
using Roi = std::array<std::int32_t, 4>;

Roi RoiOf(const IImageSensor& sensor)
{
    Roi roi{};
    sensor.GetROI(roi[0], roi[1], roi[2], roi[3]);
    return roi;
}

class ImageSensorTest : public CPartSimulatorFixture
{
protected:
    void SetUp() override
    {
        CPartSimulatorFixture::SetUp();
        m_sensors = std::make_unique<CSimulatedSensors>(*m_scanner);
        m_area = Attached(ImageSensorFactory::CreatePart(0x200));
        m_line = Attached(CCDFactory::CreatePart(0x200));
    }
    void TearDown() override
    {
        CPartSimulatorFixture::TearDown();
        m_sensors.reset();
    }

    std::unique_ptr<CSimulatedSensors> m_sensors;
    CRefPtr<IImageSensor> m_area;
    CRefPtr<IImageSensor> m_line;
};

TEST(ImageSensorFactories, OnlyRevisionOneHasTheLineSensorAsItsImager)
{
    const std::pair<std::uint32_t, const std::type_info*> cases[] = {{0, &typeid(COmnivision3620)},
                                                                     {1, &typeid(CToshibaT8E84Sensor)},
                                                                     {2, &typeid(COmnivision3620)},
                                                                     {0x300, &typeid(COmnivision3620)}};
    for (const auto& [revision, type] : cases)
    {
        CRefPtr<IImageSensor> sensor = ImageSensorFactory::CreatePart(revision);
        EXPECT_EQ(typeid(*sensor), *type) << revision;
        CRefPtr<IImageSensor> second = CCDFactory::CreatePart(revision);
        EXPECT_EQ(typeid(*second), typeid(CToshibaT8E84Sensor));
    }
}

TEST(ImageSensorSettings, RegionsAreCheckedByTheAreaCameraAndStoredAsTheyAreByTheLineSensor)
{
    const std::tuple<std::uint8_t, Roi, bool> cases[] = {
        {1, {0, 4, 1530, 2048}, true},  {1, {0, 2, 1530, 2048}, false}, {3, {0, 2, 1530, 2048}, true},
        {1, {0, 0, 1538, 2048}, false}, {1, {0, 0, 1530, 2052}, false}, {2, {1, 0, 1530, 2048}, false},
        {2, {100, 8, 90, 16}, false},   {2, {-2, 0, 10, 16}, false},    {2, {1536, 0, 1536, 2048}, true},
    };
    for (const auto& [mode, roi, accepted] : cases)
    {
        CRefPtr<IImageSensor> area = ImageSensorFactory::CreatePart(0);
        area->SetImagingMode(mode);
        const Roi before = RoiOf(*area);
        const std::vector<std::string> chain =
            ErrorChain([&] { area->SetROI(roi[0], roi[1], roi[2], roi[3]); });
        EXPECT_EQ(chain.empty(), accepted) << int{mode} << " " << roi[1];
        EXPECT_EQ(RoiOf(*area), accepted ? roi : before);
    }
    CRefPtr<IImageSensor> area = ImageSensorFactory::CreatePart(0);
    EXPECT_EQ(ErrorChain([&] { area->SetROI(0, 2, 1530, 2048); }),
              (std::vector<std::string>{
                  "Error in method SetROI()",
                  "Invalid params passed to IImageSensor::SetROI(0,1530,2,2048) (x1,x2,y1,y2)."}));

    CRefPtr<IImageSensor> line = CCDFactory::CreatePart(0);
    line->SetROI(5, 7, 99, 3);
    EXPECT_EQ(RoiOf(*line), (Roi{5, 7, 99, 3}));
    const std::pair<std::uint32_t, std::uint32_t> exposures[] = {{1, 6}, {1000, 249}, {100, 100}};
    for (const auto& [asked, stored] : exposures)
    {
        line->SetExposureTime(asked);
        EXPECT_EQ(line->GetExposureTime(), stored) << asked;
    }
    line->SetImageSensorID(0x1207);
    EXPECT_EQ(line->GetImageSensorID(), 0x07);
    EXPECT_EQ(line->GetSensorIndex(), 0x1207u);
    line->SetDSPOptions(0x11);
    line->SetImageReduce(true);
    EXPECT_EQ(line->GetDSPOptions(), 0x13);
    line->SetImageReduce(false);
    EXPECT_EQ(line->GetDSPOptions(), 0x11);
}

TEST_F(ImageSensorTest, TheAreaCameraWritesItsWindowAndExposureAndReadsThemBack)
{
    m_area->SetImagingMode(2);
    m_area->SetExposureTime(1016);
    m_area->SetROI(0, 0, 1530, 2048);
    m_area->SendSettings();
    EXPECT_EQ(RoiOf(*m_area), (Roi{0, 0, 1530, 1024}));
    const std::vector<DeviceCommand> set = Sent(IImageSensor::kCmdImagerSet, 1);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].U16(10), 0);
    EXPECT_EQ(set[0].U16(12), 1530);
    EXPECT_EQ(set[0].U16(26), 0);
    EXPECT_EQ(set[0].U16(28), 1024);
    EXPECT_EQ(set[0].U16(14), 1);
    EXPECT_EQ(set[0].U8(40), 3);
    EXPECT_EQ(set[0].U8(41), 2);
    const std::vector<DeviceCommand> registers = Sent(IImageSensor::CMD_AREACAMREGSET, 2);
    ASSERT_EQ(registers.size(), 2u);
    EXPECT_EQ(Params(registers[0], 13), (std::vector<std::uint8_t>{0x1F, 0x17, 0x5F, 0x18, 0x00, 0x19, 0x68,
                                                                   0x1A, 0x29, 0x32, 0x4D, 0x03, 3}));
    EXPECT_EQ(Params(registers[1], 13),
              (std::vector<std::uint8_t>{194, 0x10, 0, 0x45, 3, 0x04, 0x43, 0x0F, 0, 0xFF, 0, 0xFF, 3}));

    CRefPtr<IImageSensor> fresh = Attached(ImageSensorFactory::CreatePart(0x200));
    fresh->RefreshSettings();
    EXPECT_EQ(fresh->GetImagingMode(), 2);
    EXPECT_EQ(fresh->GetExposureTime(), 1015u);
    EXPECT_EQ(RoiOf(*fresh), (Roi{0, 0, 1530, 1024}));

    // Imaging mode 1 takes the whole height and the exposure in lines.
    m_area->SetImagingMode(1);
    m_area->SetROI(0, 4, 1530, 2048);
    m_area->SendSettings();
    EXPECT_TRUE(Eventually([&] { return m_sensors->Register(3, 0x1A) == 0xD0; }));
    fresh->RefreshSettings();
    EXPECT_EQ(fresh->GetImagingMode(), 1);
    EXPECT_EQ(fresh->GetExposureTime(), 1015u);
    EXPECT_EQ(RoiOf(*fresh), (Roi{0, 4, 1530, 2048}));

    // The exchange after the write is served after it.
    m_area->SetCameraRegisterValue(0x2A, 0x5C, 3);
    EXPECT_EQ(m_area->GetCameraRegisterValue(0x2A, 3), 0x5C);
}

TEST_F(ImageSensorTest, TheLineSensorSendsItsAxesExchangedAndHasNoRegisters)
{
    m_line->SetROI(2, 100, 3, 5000);
    m_line->SendSettings();
    const std::vector<DeviceCommand> set = Sent(IImageSensor::kCmdImagerSet, 1);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(std::vector<std::uint16_t>({set[0].U16(10), set[0].U16(12), set[0].U16(26), set[0].U16(28)}),
              (std::vector<std::uint16_t>{100, 4900, 2, 1}));
    EXPECT_EQ(set[0].U8(41), 0);
    CRefPtr<IImageSensor> fresh = Attached(CCDFactory::CreatePart(0));
    fresh->RefreshSettings();
    EXPECT_EQ(RoiOf(*fresh), (Roi{2, 100, 3, 5000}));
    EXPECT_EQ(ErrorChain([&] { m_line->GetCameraRegisterValue(1, 0); }),
              (std::vector<std::string>{"This function is not valid for this imager"}));
}

TEST_F(ImageSensorTest, StartSendsTheRunPacketAndStopEndsImaging)
{
    m_area->SetRunMode(IImageSensor::k3DContinuous);
    m_area->SetImagingOptions(0x21);
    m_area->SetCombinePixels(6);
    m_area->SetTransmitRate(40);
    CRefPtr<CRecordingListener> listener = new CRecordingListener();
    m_area->Start(CRefPtr<IImageDataListener>(listener));
    EXPECT_TRUE(Eventually([&] { return m_scanner->IsImaging(); }));
    const std::vector<DeviceCommand> run = Sent(IImageSensor::kCmdImagerRun, 1);
    ASSERT_EQ(run.size(), 1u);
    EXPECT_EQ(Params(run[0], 11), (std::vector<std::uint8_t>{0x21, 0, 0xDD, 3, 0xE8, 0, 0, 0, 0xF8, 0, 2}));
    EXPECT_STREQ(IImageSensor::RunModeName(IImageSensor::k2D), "2D");
    EXPECT_STREQ(IImageSensor::RunModeName(0x81), "TIMER");
    m_area->Stop();
    EXPECT_TRUE(Eventually([&] { return !m_scanner->IsImaging(); }));

    CRefPtr<IImageSensor> loose = ImageSensorFactory::CreatePart(0);
    loose->Shutdown();
    EXPECT_EQ(ErrorChain([&] { loose->Stop(); }).front(), "Error in method Stop()");
}

TEST_F(ImageSensorTest, ARefusedOrLostExchangeChangesNoSetting)
{
    m_sensors->SetRefuseReplies(true);
    for (const CRefPtr<IImageSensor>& sensor : {m_area, m_line})
    {
        sensor->SetImagingMode(3);
        const Roi before = RoiOf(*sensor);
        const std::vector<std::string> chain = ErrorChain([&] { sensor->RefreshSettings(); });
        ASSERT_GE(chain.size(), 2u);
        EXPECT_EQ(chain[0], "Error in method RefreshSettings()");
        EXPECT_EQ(RoiOf(*sensor), before);
        EXPECT_EQ(sensor->GetImagingMode(), 3);
    }
    EXPECT_EQ(ErrorChain([&] { m_area->GetCameraRegisterValue(0x10, 3); }).front(),
              "Executing COmnivision3620::GetCameraRegisterValue()");

    m_scanner->InjectFault(CScannerSimulator::EFault::kStallCommandPipe, 10);
    const std::vector<std::string> chain = ErrorChain([&] { m_area->SendSettings(); });
    ASSERT_GE(chain.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(chain.begin(), chain.begin() + 3),
              (std::vector<std::string>{"Error in method SendSettings()", "Error in method SendSettings()",
                                        "Sending settings to the scanner"}));
}
} // namespace
