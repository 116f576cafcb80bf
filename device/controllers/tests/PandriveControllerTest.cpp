#include "device/controllers/MotionSupport.h"
#include "device/controllers/PandriveControllerM.h"
#include "device/controllers/tests/ControllerTestSupport.h"
#include "device/parts/tests/ScannerPartsFixture.h"

#include <cmath>
#include <future>

namespace
{
const std::vector<std::string> kNoPart = {"Error in method GetPosition()",
                                          "NULL pointer in VALIDATE_POINTER_VX"};

class PandriveControllerTest : public CScannerPartsFixture
{
protected:
    void SetUp() override
    {
        CScannerPartsFixture::SetUp();
        m_motors->SetAbsoluteReady(1, true);
        m_controller = new CPandriveControllerM(0x200, CRefPtr<IDeviceCommandMonitor>(m_monitor));
    }

    // A quick drive of 3600 steps and 2000 encoder counts a turn, half a turn each way.
    void UseQuickDrive()
    {
        CSimulatedMotors::SDescriptor quick = CSimulatedMotors::DefaultDescriptor(1);
        quick.stepsPerRev = 3600;
        quick.quadCountsPerRev = 2000;
        quick.defaultSpeed = 20000;
        quick.maxSpeed = 20000;
        quick.minPosition = -1800;
        quick.maxPosition = 1800;
        m_motors->SetDescriptor(1, quick);
    }

    CRefPtr<CPandriveController> m_controller;
};

TEST_F(PandriveControllerTest, ANewControllerHasNoPart)
{
    EXPECT_EQ(MessageChain(Raised([&] { m_controller->GetPosition(); }).get()), kNoPart);
    m_controller->Shutdown();
    ExpectOnlyCalibrationType(*m_controller, IScannerCalibration::kPanDrive);
}

TEST_F(PandriveControllerTest, ConversionsFollowTheDrive)
{
    UseQuickDrive();
    m_controller->Initialize();
    EXPECT_EQ(900, m_controller->ToSteps(90.0));
    EXPECT_DOUBLE_EQ(90.0, m_controller->ToDegrees(900));
    // 5.55 counts, truncated.
    EXPECT_EQ(5, m_controller->ToQuadCounts(1.0));
    EXPECT_DOUBLE_EQ(-180.0, m_controller->ToDegreesFromQuadCounts(-1000));
    float first = 0.0f;
    float second = 0.0f;
    m_controller->GetRange(first, second);
    EXPECT_FLOAT_EQ(-180.0f, first);
    EXPECT_FLOAT_EQ(180.0f, second);

    // A drive without an encoder count gives no angle rather than an infinite one.
    CSimulatedMotors::SDescriptor blind = CSimulatedMotors::DefaultDescriptor(1);
    blind.quadCountsPerRev = 0;
    m_motors->SetDescriptor(1, blind);
    m_controller->Initialize();
    EXPECT_EQ(MessageChain(Raised([&] { m_controller->GetAngularPosition(); }).get()),
              (std::vector<std::string>{"Error in method GetAngularPosition()",
                                        "Error in method ToDegreesFromQuadCounts()",
                                        "The drive reports 0 counts a turn."}));
}

TEST_F(PandriveControllerTest, WaitResultsBecomeErrors)
{
    m_controller->Initialize();
    struct SCase
    {
        const char* name;
        std::function<void()> arrange;
        std::int32_t timeoutMs;
        // Empty: the wait ends normally.
        const char* failure;
    };
    const std::vector<SCase> cases = {
        {"done", [] {}, 3000, ""},
        {"timed out", [&] { m_motors->SetNeverSettles(1, true); }, 300, "Pandrive motion timed out."},
        {"stalled", [&] { m_motors->SetStallNextMove(1, true); }, 3000, "Pandrive stall detected."},
        {"stalled, detection off",
         [&]
         {
             m_motors->SetStallNextMove(1, true);
             m_controller->SetStallDetection(0);
         },
         3000, ""},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_motors->SetPosition(1, 0);
        m_controller->SetStallDetection(1);
        c.arrange();
        m_controller->GoRelative(2000, 4000);
        const std::vector<std::string> chain =
            MessageChain(Raised([&] { m_controller->Wait(c.timeoutMs); }).get());
        m_motors->SetNeverSettles(1, false);
        m_motors->SetStallNextMove(1, false);
        m_controller->Stop();
        if (!*c.failure)
        {
            EXPECT_TRUE(chain.empty());
            continue;
        }
        EXPECT_EQ(chain, std::vector<std::string>{c.failure});
    }
}

TEST_F(PandriveControllerTest, WaitResultsTheDriveCannotGiveHaveTheirOwnWords)
{
    const MotionSupport::SWaitTexts texts = {"timed out", "stalled", "no home", "aborted", "other"};
    struct SCase
    {
        std::int32_t result;
        bool stallDetection;
        const char* failure;
    };
    const std::vector<SCase> cases = {
        {0, true, ""},        {1, true, "timed out"}, {2, true, "stalled"}, {2, false, ""},
        {3, true, "no home"}, {4, true, "aborted"},   {7, true, "other"},   {-1, false, "other"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.result);
        const std::unique_ptr<CError> error =
            Raised([&] { MotionSupport::CheckWaitResult(c.result, c.stallDetection, texts, "test", 1); });
        EXPECT_EQ(std::string(c.failure), error ? error->GetMessage() : "");
    }
}

TEST_F(PandriveControllerTest, AStopFromAnotherThreadEndsTheWaitNormally)
{
    m_controller->Initialize();
    m_motors->SetNeverSettles(1, true);
    m_controller->GoRelative(2000, 4000);
    auto waiting = std::async(std::launch::async, [&] { return Raised([&] { m_controller->Wait(1500); }); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    m_controller->Stop();
    EXPECT_FALSE(waiting.get());
    // The next move clears the request: its wait reports again.
    m_controller->GoRelative(10, 4000);
    EXPECT_TRUE(Raised([&] { m_controller->Wait(300); }));
}

TEST_F(PandriveControllerTest, GoingHomeSendsNoMove)
{
    m_controller->Initialize();
    m_controller->GoAbsolute(-1, 500);
    EXPECT_EQ(1u, Arrived(*m_motors, IScannerMotor::CMD_MOTOR_LOCATE, 1).size());
    EXPECT_TRUE(Sent(IScannerMotor::CMD_MOTOR_GOABS).empty());
}

TEST_F(PandriveControllerTest, SelfTestVerdicts)
{
    struct STravel
    {
        std::int32_t counts;
        std::int32_t stepsPerRev;
        std::int32_t countsPerRev;
        std::int32_t steps;
    };
    // A whole turn of the encoder is a whole turn of the motor, whatever the two counts a turn.
    for (const STravel& c : std::vector<STravel>{{4000, 7200, 4000, 7200},
                                                 {2000, 3600, 2000, 3600},
                                                 {1000, 1000, 1000, 1000},
                                                 {-500, 7200, 4000, -900}})
    {
        SCOPED_TRACE(c.counts);
        EXPECT_EQ(c.steps,
                  CPandriveController::EncoderTravelInSteps(c.counts, c.stepsPerRev, c.countsPerRev));
    }

    struct SExtended
    {
        std::int32_t steps;
        std::int32_t expected;
        bool passed;
        float value;
    };
    for (const SExtended& c :
         std::vector<SExtended>{{900000, 880000, true, 2.2222f}, {900000, 860000, false, 4.4444f}})
    {
        SCOPED_TRACE(c.expected);
        TestReport report;
        CPandriveController::ReportExtendedTest(c.steps, c.expected, report);
        EXPECT_EQ(c.passed, report.GetPassed() != 0);
        EXPECT_NEAR(c.value, report.GetValue(), 1e-3);
        EXPECT_EQ("% error", report.GetUnits());
    }

    struct SRange
    {
        double worst;
        bool passed;
    };
    for (const SRange& c : std::vector<SRange>{{2.5, true}, {2.51, false}, {std::nan(""), false}})
    {
        SCOPED_TRACE(c.worst);
        TestReport report;
        CPandriveController::ReportRangeOfMotion(c.worst, report);
        EXPECT_EQ(c.passed, report.GetPassed() != 0);
        EXPECT_EQ(c.passed ? "Pandrive passed range-of-motion test."
                           : "Pandrive failed range-of-motion test!",
                  report.GetResult());
    }

    std::array<double, CPandriveController::kHomingRuns> angles{};
    angles.fill(12.5);
    TestReport steady;
    CPandriveController::ReportHoming(angles, steady);
    EXPECT_TRUE(steady.GetPassed());
    EXPECT_FLOAT_EQ(0.0f, steady.GetValue());
    EXPECT_EQ("Pandrive passed homing repeatability test. Std dev = 0.000deg , Max dev = 0.000 deg.",
              steady.GetResult());
    angles[3] += 0.1;
    TestReport shaky;
    CPandriveController::ReportHoming(angles, shaky);
    EXPECT_FALSE(shaky.GetPassed());
    EXPECT_FLOAT_EQ(0.08f, shaky.GetValue());
    EXPECT_EQ("deg max error", shaky.GetUnits());
}

TEST_F(PandriveControllerTest, TheRangeOfMotionTestRunsTheDriveToBothLimits)
{
    UseQuickDrive();
    m_controller->Initialize();
    TestReport report;
    m_controller->RangeOfMotionTest(0, report);
    EXPECT_TRUE(report.GetPassed());
    EXPECT_LT(report.GetValue(), 0.5f);
    EXPECT_EQ(0, m_motors->Position(1));

    // A move the drive refuses ends the test with its error and no verdict.
    TestReport refused;
    const std::vector<std::string> chain =
        MessageChain(Raised([&] { m_controller->ExpandedTest(0, refused); }).get());
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ("Error in method ExpandedTest()", chain[0]);
    EXPECT_TRUE(refused.GetResult().empty());
}
} // namespace
