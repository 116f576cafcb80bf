#include "device/parts/DiffuseSource.h"
#include "device/parts/DiffuseSourceFactory.h"
#include "device/parts/tests/PartSimulatorFixture.h"

namespace
{
class DiffuseSourceTest : public CPartSimulatorFixture
{
protected:
    void SetUp() override
    {
        CPartSimulatorFixture::SetUp();
        m_light = Attached(DiffuseSourceFactory::CreatePart(0x200));
    }

    CRefPtr<ILightSource> m_light;
};

TEST_F(DiffuseSourceTest, IntensitiesUpToTheMaximumAreSentOnceEach)
{
    EXPECT_NE(dynamic_cast<CDiffuseSource*>(m_light.Get()), nullptr);
    EXPECT_EQ(m_light->GetMaxRawIntensity(), 2500u);
    EXPECT_EQ(m_light->GetRawIntensityLimit(), 2500u);

    m_light->SetRawIntensity(2500, 0);
    m_light->SetRawIntensity(2500, 3);
    const std::vector<DeviceCommand> sent = Sent(ILightSource::kCmdDiffuseLight, 1);
    ASSERT_EQ(sent.size(), 1u);
    std::vector<std::uint8_t> expected(56, 0);
    expected[0] = 0xC4;
    expected[1] = 0x09;
    EXPECT_EQ(Params(sent[0], 56), expected);
    EXPECT_EQ(m_light->GetRawIntensity(7), 2500u);
    EXPECT_TRUE(Eventually([&] { return m_lights->DiffuseIntensity() == 2500; }));

    EXPECT_EQ(ErrorChain([&] { m_light->SetRawIntensity(2501, 0); }),
              (std::vector<std::string>{"Error in method SetRawIntensity()",
                                        "Invalid light source intensity requested(2501)"}));
    EXPECT_EQ(m_light->GetRawIntensity(0), 2500u);
}

TEST_F(DiffuseSourceTest, TurnOffLightSwitchesOffALightThatIsOn)
{
    m_light->TurnOffLight();
    EXPECT_FALSE(m_light->IsLightOn());
    m_light->SetRawIntensity(800, 0);
    EXPECT_TRUE(m_light->IsLightOn());
    m_light->TurnOffLight();
    EXPECT_FALSE(m_light->IsLightOn());
    EXPECT_EQ(m_light->GetRawIntensity(0), 0u);
    const std::vector<DeviceCommand> sent = Sent(ILightSource::kCmdDiffuseLight, 2);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].U16(8), 0);
}

TEST_F(DiffuseSourceTest, AnIntensityThatDidNotReachTheScannerIsNotRecorded)
{
    m_scanner->InjectFault(CScannerSimulator::EFault::kStallCommandPipe);
    const std::vector<std::string> chain = ErrorChain([&] { m_light->SetRawIntensity(900, 0); });
    ASSERT_GE(chain.size(), 2u);
    EXPECT_EQ(chain[0], "Error in method SetRawIntensity()");
    EXPECT_EQ(chain[1], "Error sending command to device");
    EXPECT_EQ(m_light->GetRawIntensity(0), 0u);
    EXPECT_FALSE(m_light->IsLightOn());
}

TEST_F(DiffuseSourceTest, ReadingsComeFromTheStatus)
{
    m_lights->SetDiffuseReadings(12500, 40000);
    m_light->RefreshSettings();
    EXPECT_DOUBLE_EQ(m_light->GetReading(), 0.0125);
    EXPECT_DOUBLE_EQ(m_light->GetReadingMilli(), 12.5);
    EXPECT_DOUBLE_EQ(m_light->GetAuxReading(), 0.04);
}

TEST(DiffuseSourceAlone, WithoutMonitorTheOperationsFailInTheirOwnMessages)
{
    CRefPtr<ILightSource> light = DiffuseSourceFactory::CreatePart(0);
    EXPECT_EQ(ErrorChain([&] { light->RefreshSettings(); }),
              (std::vector<std::string>{"Error in method RefreshSettings()",
                                        "NULL pointer in VALIDATE_POINTER_VX"}));
    EXPECT_EQ(ErrorChain([&] { light->SetRawIntensity(10, 0); }).front(),
              "Error in method SetRawIntensity()");
    EXPECT_EQ(light->GetRawIntensity(0), 0u);
    EXPECT_EQ(ErrorChain([&] { light->Shutdown(); }).front(), "Invalid call IScannerPart::Shutdown()");
}
} // namespace
