#include "device/parts/Pandrive.h"
#include "device/parts/tests/ScannerPartsFixture.h"

#include <future>

namespace
{
class PandriveTest : public CScannerPartsFixture
{
protected:
    void SetUp() override
    {
        CScannerPartsFixture::SetUp();
        m_motors->SetAbsoluteReady(1, true);
        m_pandrive = Ready(CRefPtr<CPandrive>(new CPandrive()));
    }

    CRefPtr<CPandrive> m_pandrive;
};

TEST_F(PandriveTest, ARelativeMoveMayCrossTheWholeRangeAndNoMore)
{
    struct SCase
    {
        std::int32_t distance;
        const char* refusal;
    };
    const std::vector<SCase> cases = {
        {7200, ""},
        {-7200, ""},
        {7201, "Invalid distance(7201 steps) passed to CPandrive::GoRelative()."},
        {-7201, "Invalid distance(-7201 steps) passed to CPandrive::GoRelative()."},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.distance);
        m_motors->ClearReceived();
        m_motors->SetPosition(1, 0);
        // A fast drive, so that the whole range takes little time.
        const std::unique_ptr<CError> error = Raised([&] { m_pandrive->GoRelative(c.distance, 4000u); });
        if (*c.refusal)
        {
            ASSERT_TRUE(error);
            EXPECT_STREQ("Error in method GoRelative()", error->GetMessage());
            EXPECT_STREQ(c.refusal, error->GetRootCause()->GetMessage());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_TRUE(Sent(IScannerMotor::CMD_MOTOR_GO).empty());
            continue;
        }
        ASSERT_FALSE(error);
        ASSERT_TRUE(Eventually([&] { return !Sent(IScannerMotor::CMD_MOTOR_GO).empty(); }, 2000));
        EXPECT_EQ(c.distance, static_cast<std::int32_t>(Sent(IScannerMotor::CMD_MOTOR_GO).front().U32(12)));
        m_pandrive->Stop();
        EXPECT_EQ(IScannerMotor::kWaitDone, m_pandrive->Wait(3000));
    }
}

TEST_F(PandriveTest, AStalledDriveMovesOnlyWithStallDetectionOff)
{
    m_motors->SetStallNextMove(1, true);
    m_pandrive->GoRelative(1000, 0u);
    EXPECT_EQ(IScannerMotor::kWaitStalled, m_pandrive->Wait(3000));
    m_motors->ClearReceived();
    const std::unique_ptr<CError> error = Raised([&] { m_pandrive->GoRelative(10, 0u); });
    ASSERT_TRUE(error);
    EXPECT_STREQ("The PanDrive has stalled.", error->GetRootCause()->GetMessage());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(Sent(IScannerMotor::CMD_MOTOR_GO).empty());

    m_pandrive->SetStallDetection(0);
    m_pandrive->GoRelative(10, 0u);
    ASSERT_TRUE(Eventually([&] { return !Sent(IScannerMotor::CMD_MOTOR_GO).empty(); }, 2000));
    EXPECT_EQ(0, Sent(IScannerMotor::CMD_MOTOR_GO).front().U8(8));
}

TEST_F(PandriveTest, AStopDuringTheHomeSearchCancelsTheAbsoluteMove)
{
    m_motors->SetAbsoluteReady(1, false);
    m_motors->SetPosition(1, 3000);
    auto move = std::async(std::launch::async, [&] { m_pandrive->GoAbsolute(100, 0u); });
    ASSERT_TRUE(Eventually([&] { return !Sent(IScannerMotor::CMD_MOTOR_LOCATE).empty(); }, 5000));
    m_pandrive->Stop();
    ASSERT_EQ(std::future_status::ready, move.wait_for(std::chrono::seconds(5)));
    EXPECT_NO_THROW(move.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(Sent(IScannerMotor::CMD_MOTOR_GOABS).empty());
    EXPECT_TRUE(m_pandrive->IsStopRequested());
}

TEST_F(PandriveTest, AnAbsoluteMoveValidatesTheHomeSearch)
{
    m_motors->SetAbsoluteReady(1, false);
    m_motors->SetPosition(1, 200);
    m_pandrive->GoAbsolute(-100, 0u);
    EXPECT_EQ(IScannerMotor::kWaitDone, m_pandrive->Wait(3000));
    EXPECT_EQ(-100, m_motors->Position(1));
    EXPECT_EQ(1u, Sent(IScannerMotor::CMD_MOTOR_LOCATE).size());

    m_motors->SetAbsoluteReady(1, false);
    m_motors->SetHomeFails(1, true);
    const std::unique_ptr<CError> error = Raised([&] { m_pandrive->GoAbsolute(5.0, 10.0); });
    ASSERT_TRUE(error);
    EXPECT_STREQ("Error in method GoAbsolute(degrees)", error->GetMessage());
    EXPECT_TRUE(ChainHas(error.get(), "Error validating locate."));
    EXPECT_STREQ("Could not locate absolute position. The drive has failed.",
                 error->GetRootCause()->GetMessage());
}

TEST_F(PandriveTest, TheHomeReferenceAndPositionComeFromTheStatus)
{
    m_motors->SetPosition(1, 720);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(static_cast<std::int32_t>(CSimulatedMotors::kQuadratureReference),
              m_pandrive->GetHomeReference());
    EXPECT_EQ(720, m_pandrive->GetPosition());
    EXPECT_EQ(400, m_pandrive->GetQuadratureCount());
    EXPECT_FALSE(m_pandrive->GetHomeFlag());
    m_motors->SetPosition(1, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(m_pandrive->GetHomeFlag());
}
} // namespace
