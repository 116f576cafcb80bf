#include "device/controllers/DiffuseSourceController.h"
#include "device/controllers/tests/ControllerTestSupport.h"
#include "device/parts/tests/PartSimulatorFixture.h"

namespace
{
class DiffuseSourceControllerTest : public CPartSimulatorFixture
{
protected:
    void SetUp() override
    {
        CPartSimulatorFixture::SetUp();
        m_controller = new CDiffuseSourceController(0x200, CRefPtr<IDeviceCommandMonitor>(m_monitor));
    }

    CRefPtr<CDiffuseSourceController> m_controller;
};

TEST_F(DiffuseSourceControllerTest, ANewControllerHasNoPart)
{
    EXPECT_EQ(ErrorChain([&] { m_controller->SetNormalizedIntensity(1.0f); }),
              (std::vector<std::string>{"Error in method SetNormalizedIntensity()",
                                        "NULL pointer in VALIDATE_POINTER_VX"}));
    m_controller->Shutdown();
    ExpectOnlyCalibrationType(*m_controller, IScannerCalibration::kDiffuseLight);
    TestReport report;
    report.SetResult("as it was");
    m_controller->ExpandedTest(0, report);
    EXPECT_EQ("as it was", report.GetResult());
}

TEST_F(DiffuseSourceControllerTest, NormalisedIntensitiesScaleToTheLightsMaximum)
{
    m_controller->Initialize();
    struct SCase
    {
        float normalized;
        std::uint16_t raw;
        std::size_t sent;
    };
    // A repeated intensity sends nothing: the lights already hold it.
    const std::vector<SCase> cases = {
        {1.0f, 2500, 1}, {0.5f, 1250, 2}, {0.0f, 0, 3}, {0.5f, 1250, 4}, {0.5f, 1250, 4}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.normalized);
        m_controller->SetNormalizedIntensity(c.normalized);
        EXPECT_EQ(c.sent, Sent(ILightSource::kCmdDiffuseLight, c.sent).size());
        EXPECT_TRUE(Eventually([&] { return m_lights->DiffuseIntensity() == c.raw; }, 2000));
    }
    m_controller->SetRawIntensity(625);
    EXPECT_FLOAT_EQ(0.25f, m_controller->GetNormalizedIntensity());
    EXPECT_EQ(625, m_controller->GetRawIntensity());
}

TEST_F(DiffuseSourceControllerTest, IntensitiesOutOfRangeAreRefused)
{
    m_controller->Initialize();
    EXPECT_EQ(ErrorChain([&] { m_controller->SetNormalizedIntensity(1.2f); }),
              (std::vector<std::string>{
                  "Error in method SetNormalizedIntensity()", "Error in method SetRawIntensity()",
                  "Error in method SetRawIntensity()", "Invalid light source intensity requested(3000)"}));
    // A negative intensity is refused as it is, not wrapped into a huge raw count.
    EXPECT_EQ(ErrorChain([&] { m_controller->SetNormalizedIntensity(-0.5f); }),
              (std::vector<std::string>{"Error in method SetNormalizedIntensity()",
                                        "Invalid light source intensity requested(-0.5)"}));
    EXPECT_EQ(0u, Sent(ILightSource::kCmdDiffuseLight).size());
}

TEST_F(DiffuseSourceControllerTest, ShutdownSwitchesTheLightsOffAndNeverFails)
{
    m_controller->Initialize();
    m_controller->SetRawIntensity(900);
    m_controller->Shutdown();
    EXPECT_TRUE(Eventually([&] { return m_lights->DiffuseIntensity() == 0; }, 2000));
    m_controller->SetRawIntensity(900);
    m_scanner->InjectFault(CScannerSimulator::EFault::kStallCommandPipe);
    m_controller->Shutdown();
    EXPECT_EQ(900, m_controller->GetRawIntensity());
}

TEST_F(DiffuseSourceControllerTest, ReadingsComeFromTheStatus)
{
    m_controller->Initialize();
    m_lights->SetDiffuseReadings(12500, 40000);
    m_controller->RefreshSettings();
    EXPECT_DOUBLE_EQ(12.5, m_controller->GetReading1());
    EXPECT_DOUBLE_EQ(0.0125, m_controller->GetReading2());
    EXPECT_DOUBLE_EQ(0.04, m_controller->GetReading3());
}
} // namespace
