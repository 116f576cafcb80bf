#include "device/controllers/ColorFilterController.h"
#include "device/controllers/NullColorFilterController.h"
#include "device/controllers/tests/ControllerTestSupport.h"
#include "device/parts/tests/ScannerPartsFixture.h"

#include <future>

namespace
{
class ColorFilterControllerTest : public CScannerPartsFixture
{
protected:
    void SetUp() override
    {
        CScannerPartsFixture::SetUp();
        m_motors->SetAbsoluteReady(2, true);
        m_controller = new CColorFilterController(0x300, CRefPtr<IDeviceCommandMonitor>(m_monitor));
    }

    CRefPtr<CColorFilterController> m_controller;
};

TEST(NullColorFilterControllerTest, EveryOperationSaysThereIsNoWheel)
{
    CRefPtr<IColorFilterController> controller(new CNullColorFilterController(0x200, nullptr));
    controller->Initialize();
    controller->Shutdown();
    EXPECT_FALSE(controller->HasColorFilter());
    EXPECT_EQ(0u, controller->GetReservedValue());
    TestReport report;
    const std::vector<std::function<void()>> calls = {
        [&] { controller->BasicTest(report); },
        [&] { controller->ExpandedTest(0, report); },
        [&] { controller->SetCalibration(nullptr); },
        [&] { controller->GoRelative(1.0, 1.0); },
        [&] { controller->GoAbsolute(1, 1); },
        [&] { controller->Stop(); },
        [&] { controller->Wait(10); },
        [&] { controller->ToSteps(1.0); },
        [&] { controller->GoLocateHome(); },
        [&] { controller->GetPosition(); },
        [&] { controller->GetMotorStatusFlag(); },
        [&] { controller->GetFilterCount(); },
        [&] { controller->MoveToFilter(7, true); },
        [&] { controller->GetCurrentFilterIndex(); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(MessageChain(Raised(calls[i]).get()),
                  std::vector<std::string>{"No color filter is installed for this device revision"});
    }
}

TEST_F(ColorFilterControllerTest, ANewControllerHasNoPart)
{
    EXPECT_TRUE(m_controller->HasColorFilter());
    EXPECT_EQ(
        MessageChain(Raised([&] { m_controller->GetPosition(); }).get()),
        (std::vector<std::string>{"Error in method GetPosition()", "NULL pointer in VALIDATE_POINTER_VX"}));
    m_controller->Shutdown();
    // Any calibration type is taken; no calibration is not.
    m_controller->SetCalibration(CRefPtr<IScannerCalibration>(new CCalibrationOfType(42)));
    EXPECT_TRUE(Raised([&] { m_controller->SetCalibration(nullptr); }));
}

TEST_F(ColorFilterControllerTest, MovesReachTheWheel)
{
    CSimulatedMotors::SDescriptor wheel = CSimulatedMotors::DefaultDescriptor(2);
    wheel.stepsPerRev = 2000;
    m_motors->SetDescriptor(2, wheel);
    m_controller->Initialize();
    EXPECT_EQ(500, m_controller->ToSteps(90.0));
    EXPECT_EQ(0, m_controller->ToSteps(0.1));

    m_controller->GoAbsolute(-1, 500);
    EXPECT_EQ(1u, Arrived(*m_motors, IScannerMotor::CMD_MOTOR_LOCATE, 1).size());
    EXPECT_TRUE(Sent(IScannerMotor::CMD_MOTOR_GOABS).empty());
    m_controller->Wait(3000);

    // A stalled wheel fails its wait while stall detection is on.
    m_motors->SetStallNextMove(2, true);
    m_controller->GoRelative(2000, 4000);
    EXPECT_EQ(
        MessageChain(Raised([&] { m_controller->Wait(3000); }).get()),
        (std::vector<std::string>{"Error in CColorFilterController::Wait()", "ColorFilter stall detected."}));
}

TEST_F(ColorFilterControllerTest, AStopFromAnotherThreadEndsTheWaitNormally)
{
    m_controller->Initialize();
    m_motors->SetNeverSettles(2, true);
    m_controller->GoRelative(2000, 4000);
    auto waiting = std::async(std::launch::async, [&] { return Raised([&] { m_controller->Wait(1500); }); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    m_controller->Stop();
    EXPECT_FALSE(waiting.get());
}

TEST_F(ColorFilterControllerTest, TheCurrentFilterIsKnownOnlyAfterAMoveThatEnded)
{
    m_controller->Initialize();
    EXPECT_EQ(-1, m_controller->GetCurrentFilterIndex());
    EXPECT_EQ(MessageChain(Raised([&] { m_controller->MoveToFilter(42, true); }).get()),
              std::vector<std::string>{"The requested filter name (42) was not found in the filter list."});
    EXPECT_EQ(-1, m_controller->GetCurrentFilterIndex());

    EXPECT_EQ(IScannerMotor::kWaitDone, m_controller->MoveToFilter(7, true));
    EXPECT_EQ(1, m_controller->GetCurrentFilterIndex());

    m_motors->SetStallNextMove(2, true);
    EXPECT_EQ(IScannerMotor::kWaitStalled, m_controller->MoveToFilter(4, true));
    EXPECT_EQ(-1, m_controller->GetCurrentFilterIndex());
}

TEST_F(ColorFilterControllerTest, TheExtendedTestEndsWithTheErrorOfAMoveTheWheelRefuses)
{
    m_controller->Initialize();
    TestReport report;
    const std::vector<std::string> chain =
        MessageChain(Raised([&] { m_controller->ExpandedTest(0, report); }).get());
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ("Error in method ExpandedTest()", chain[0]);
    EXPECT_TRUE(report.GetResult().empty());
}
} // namespace
