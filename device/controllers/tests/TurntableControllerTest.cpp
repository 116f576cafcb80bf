#include "device/controllers/TurntableControllerM.h"
#include "device/controllers/TurntableControllerM_TTS.h"
#include "device/controllers/tests/ControllerTestSupport.h"
#include "device/parts/tests/ScannerPartsFixture.h"

#include <future>

namespace
{
using Clock = std::chrono::steady_clock;

std::int64_t MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class TurntableControllerTest : public CScannerPartsFixture
{
protected:
    void SetUp() override
    {
        CScannerPartsFixture::SetUp();
        m_motors->SetAbsoluteReady(7, true);
    }

    template <class T> CRefPtr<T> Make(std::uint32_t revision = 0)
    {
        return CRefPtr<T>(new T(revision, CRefPtr<IDeviceCommandMonitor>(m_monitor)));
    }
    template <class T> CRefPtr<T> Ready(std::uint32_t revision = 0)
    {
        CRefPtr<T> controller = Make<T>(revision);
        controller->Initialize(IScannerMotor::kTurnTable1);
        return controller;
    }
};

TEST_F(TurntableControllerTest, ANewControllerHasNoPart)
{
    CRefPtr<CTurntableController> controller = Make<CTurntableController>();
    EXPECT_EQ(
        MessageChain(Raised([&] { controller->GetPosition(); }).get()),
        (std::vector<std::string>{"Error in method GetPosition()", "NULL pointer in VALIDATE_POINTER_VX"}));
    EXPECT_EQ(IScannerMotor::kWaitDone, controller->Wait(1000));
    controller->Shutdown();
    EXPECT_EQ(MessageChain(Raised([&] { controller->Initialize(); }).get()),
              (std::vector<std::string>{"CTurntableController::Initialize() is not supported."}));
    ExpectOnlyCalibrationType(*controller, IScannerCalibration::kTurntable);
}

TEST_F(TurntableControllerTest, DegreesAndStepsByClass)
{
    CRefPtr<ITurntableController> first = Make<CTurntableController>();
    CRefPtr<ITurntableController> tts = Make<CTurntableControllerM_TTS>();
    CRefPtr<ITurntableController> timed = Make<CTurntableControllerM>();
    struct SCase
    {
        const char* name;
        ITurntableController* controller;
        float degrees;
        std::int32_t steps;
    };
    const std::vector<SCase> cases = {
        {"first, one degree", first.Get(), 1.0f, 2160},
        {"first, half back", first.Get(), -0.5f, -1080},
        // -0.9 reaches the product as -0.89999998.
        {"first, float rounding", first.Get(), -0.9f, -1943},
        {"fixed, one degree", tts.Get(), 1.0f, 270},
        {"timed, one degree", timed.Get(), 1.0f, 270},
        {"fixed, below one step", tts.Get(), 0.001f, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.steps, c.controller->ToSteps(c.degrees));
    }
    EXPECT_DOUBLE_EQ(360.0, tts->GetPositionDegrees(97200));
    EXPECT_DOUBLE_EQ(-360.0, timed->GetPositionDegrees(97200));
    EXPECT_EQ(1, first->SupportsDynamicStopping());
    EXPECT_EQ(1, tts->SupportsDynamicStopping());
    EXPECT_EQ(0, timed->SupportsDynamicStopping());
    // A step count beyond 32 bits is refused rather than wrapped.
    EXPECT_TRUE(Raised([&] { first->ToSteps(1.0e7f); }));
}

TEST_F(TurntableControllerTest, MovesReachTheTurntable)
{
    CRefPtr<CTurntableController> controller = Ready<CTurntableController>();
    controller->GoRelative(1.0, 0);
    const std::vector<DeviceCommand> moves = Arrived(*m_motors, IScannerMotor::CMD_MOTOR_GO, 1);
    ASSERT_EQ(1u, moves.size());
    EXPECT_EQ(2160, static_cast<std::int32_t>(moves[0].U32(12)));
    EXPECT_EQ(IScannerMotor::kWaitDone, controller->Wait(3000));
    EXPECT_EQ(2160, controller->GetPosition());

    // Steps -1 finds home instead of moving.
    m_motors->ClearReceived();
    controller->GoAbsolute(-1, 500);
    EXPECT_EQ(1u, Arrived(*m_motors, IScannerMotor::CMD_MOTOR_LOCATE, 1).size());
    EXPECT_TRUE(Sent(IScannerMotor::CMD_MOTOR_GOABS).empty());

    // A stop from another thread reaches a turntable whose controller is busy.
    controller->GoRelative(10000, 0);
    auto stop = std::async(std::launch::async, [&] { controller->Stop(); });
    EXPECT_EQ(std::future_status::ready, stop.wait_for(std::chrono::seconds(2)));
    stop.get();
    EXPECT_EQ(IScannerMotor::kWaitDone, controller->Wait(3000));
    EXPECT_LT(m_motors->Position(7), 10000);

    // A turntable that never arrives is reported as such, not as arrived.
    m_motors->SetNeverSettles(7, true);
    controller->GoRelative(100, 0);
    EXPECT_EQ(IScannerMotor::kWaitTimedOut, controller->Wait(300));
    m_motors->SetNeverSettles(7, false);
}

TEST_F(TurntableControllerTest, ATimedWaitEndsWithItsTimeOutOrAStop)
{
    CRefPtr<CTurntableControllerM> controller = Ready<CTurntableControllerM>(0x200);
    controller->GoRelative(10.0, 0);
    const std::vector<DeviceCommand> moves = Arrived(*m_motors, IScannerMotor::CMD_MOTOR_GO, 1);
    ASSERT_EQ(1u, moves.size());
    EXPECT_EQ(-2700, static_cast<std::int32_t>(moves[0].U32(12)));
    EXPECT_EQ(-2700, controller->GetPosition());
    EXPECT_DOUBLE_EQ(10.0, controller->GetPositionDegrees(controller->GetPosition()));

    // 10 degrees take 1250 ms: a shorter time-out says the move is not over.
    Clock::time_point start = Clock::now();
    EXPECT_EQ(IScannerMotor::kWaitTimedOut, controller->Wait(100));
    EXPECT_LT(MsSince(start), 600);
    EXPECT_EQ(IScannerMotor::kWaitDone, controller->Wait(-1));
    EXPECT_GE(MsSince(start), 1150);
    start = Clock::now();
    EXPECT_EQ(IScannerMotor::kWaitDone, controller->Wait(-1));
    EXPECT_LT(MsSince(start), 100);

    // A stop from another thread ends a wait at once.
    controller->GoRelative(36.0, 0);
    start = Clock::now();
    auto stop = std::async(std::launch::async,
                           [&]
                           {
                               std::this_thread::sleep_for(std::chrono::milliseconds(100));
                               controller->Stop();
                           });
    EXPECT_EQ(IScannerMotor::kWaitDone, controller->Wait(-1));
    EXPECT_LT(MsSince(start), 2000);
    stop.get();
}

TEST_F(TurntableControllerTest, APositionTheScannerRefusedIsNotKept)
{
    CRefPtr<CTurntableControllerM> controller = Ready<CTurntableControllerM>(0x200);
    controller->SetPosition(500);
    EXPECT_EQ(500, controller->GetPosition());
    m_scanner->InjectFault(CScannerSimulator::EFault::kStallCommandPipe);
    const std::vector<std::string> chain = MessageChain(Raised([&] { controller->SetPosition(900); }).get());
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ("Unable to set the turntable.", chain[0]);
    EXPECT_EQ(500, controller->GetPosition());
}

TEST_F(TurntableControllerTest, TheExtendedTestWaitsForEveryMove)
{
    CSimulatedMotors::SDescriptor wide = CSimulatedMotors::DefaultDescriptor(7);
    wide.maxSpeed = 45000;
    wide.maxPosition = 400000;
    m_motors->SetDescriptor(7, wide);
    CRefPtr<CTurntableController> controller = Ready<CTurntableController>();
    TestReport report;
    controller->ExpandedTest(0, report);
    EXPECT_TRUE(report.GetPassed());
    EXPECT_EQ("Turntable has passed extended test.", report.GetResult());
    EXPECT_FLOAT_EQ(1.0f, report.GetValue());
    const std::vector<DeviceCommand> moves = Arrived(*m_motors, IScannerMotor::CMD_MOTOR_GOABS, 20);
    ASSERT_EQ(20u, moves.size());
    EXPECT_EQ(380000, static_cast<std::int32_t>(moves.back().U32(12)));
    EXPECT_EQ(380000, m_motors->Position(7));

    // A turntable that stalls on the way fails the test.
    m_motors->SetStallNextMove(7, true);
    TestReport stalled;
    controller->ExpandedTest(0, stalled);
    EXPECT_FALSE(stalled.GetPassed());
    EXPECT_EQ("Turntable has failed extended test!", stalled.GetResult());
}
} // namespace
