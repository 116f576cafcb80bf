#include "device/parts/PicTurntable.h"
#include "device/parts/TurntableM.h"
#include "device/parts/tests/ScannerPartsFixture.h"

#include <future>

namespace
{
class TurntableTest : public CScannerPartsFixture
{
protected:
    void SetUp() override
    {
        CScannerPartsFixture::SetUp();
        m_motors->SetAbsoluteReady(7, true);
        m_turntable = Ready(CRefPtr<CTurntable>(new CTurntable()));
    }

    CRefPtr<CTurntable> m_turntable;
};

TEST_F(TurntableTest, MovesAreCheckedBeforeAnythingIsSent)
{
    struct SCase
    {
        const char* name;
        std::function<void()> move;
        std::uint8_t code;
        // Empty: the move is sent.
        const char* refusal;
        std::uint16_t speed;
    };
    const std::vector<SCase> cases = {
        {"to the last position", [&] { m_turntable->GoAbsolute(97200, 19440u); }, 0x18, "", 19440},
        {"one step beyond", [&] { m_turntable->GoAbsolute(97201, 0u); }, 0x18,
         "Positon is out of range for the Turntable", 0},
        {"below the first", [&] { m_turntable->GoAbsolute(-97201, 0u); }, 0x18,
         "Positon is out of range for the Turntable", 0},
        {"at the default speed", [&] { m_turntable->GoRelative(100, 0u); }, 0x17, "", 9720},
        {"too fast", [&] { m_turntable->GoRelative(100, 19441u); }, 0x17,
         "Unable to move motor # 7 at speed: 19441. The valid range is: 100 - 19440.", 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_motors->SetPosition(7, 97100);
        m_motors->ClearReceived();
        const std::unique_ptr<CError> error = Raised(c.move);
        if (*c.refusal)
        {
            ASSERT_TRUE(error);
            EXPECT_STREQ(c.refusal, error->GetRootCause()->GetMessage());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_TRUE(Sent(c.code).empty());
            continue;
        }
        ASSERT_FALSE(error);
        ASSERT_TRUE(Eventually([&] { return !Sent(c.code).empty(); }, 2000));
        EXPECT_EQ(c.speed, Sent(c.code).front().U16(10));
        EXPECT_EQ(IScannerMotor::kWaitDone, m_turntable->Wait(3000));
    }
}

TEST_F(TurntableTest, AnAbsoluteMoveFindsHomeFirst)
{
    m_motors->SetAbsoluteReady(7, false);
    m_motors->SetPosition(7, 300);
    m_turntable->GoAbsolute(1000, 0u);
    EXPECT_EQ(IScannerMotor::kWaitDone, m_turntable->Wait(3000));
    const std::vector<CSimulatedMotors::SReceived> received = m_motors->Received();
    std::vector<std::uint8_t> moves;
    for (const CSimulatedMotors::SReceived& r : received)
    {
        if (r.packet.Type() != IScannerMotor::CMD_MOTOR_STATUS)
        {
            moves.push_back(r.packet.Type());
        }
    }
    EXPECT_EQ((std::vector<std::uint8_t>{IScannerMotor::CMD_MOTOR_LOCATE, IScannerMotor::CMD_MOTOR_GOABS}),
              moves);
    EXPECT_EQ(1000, m_motors->Position(7));

    // A home search that finds nothing ends the move.
    m_motors->SetAbsoluteReady(7, false);
    m_motors->SetHomeFails(7, true);
    const std::unique_ptr<CError> error = Raised([&] { m_turntable->GoAbsolute(10.0, 36.0); });
    ASSERT_TRUE(error);
    EXPECT_STREQ("Error in method GoAbsolute(degrees)", error->GetMessage());
    EXPECT_STREQ("Could not locate absolute position. The drive has failed.",
                 error->GetRootCause()->GetMessage());
}

TEST_F(TurntableTest, TheConnectionCheckOfEachKind)
{
    struct SCase
    {
        const char* name;
        CRefPtr<CTurntable> turntable;
    };
    const std::vector<SCase> cases = {
        {"first", Ready(CRefPtr<CTurntable>(new CTurntable()))},
        {"Pic", Ready(CRefPtr<CTurntable>(new CPicTurntable()))},
        {"M", Ready(CRefPtr<CTurntable>(new CTurntableM()))},
    };
    for (const SCase& c : cases)
    {
        for (bool connected : {true, false})
        {
            SCOPED_TRACE(std::string(c.name) + (connected ? " connected" : " absent"));
            m_motors->SetTurntableConnected(connected);
            // The status words of the headers already sent still show the state before.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(connected, c.turntable->IsTurntableConnected());
        }
    }
    // The check gives the turntable's lock back: another thread can move it at once.
    m_motors->SetTurntableConnected(true);
    EXPECT_TRUE(cases[0].turntable->IsTurntableConnected());
    auto move = std::async(std::launch::async, [&] { cases[0].turntable->GoRelative(10, 0u); });
    EXPECT_EQ(std::future_status::ready, move.wait_for(std::chrono::seconds(2)));
    move.get();
}

TEST_F(TurntableTest, StopAndRefreshFollowTheScanner)
{
    m_turntable->GoRelative(5000, 0u);
    // The first status read after a command is one the scanner made after it.
    EXPECT_TRUE(m_turntable->IsMoving());
    m_turntable->Stop();
    EXPECT_EQ(IScannerMotor::kWaitDone, m_turntable->Wait(3000));
    const std::int32_t stoppedAt = m_motors->Position(7);
    EXPECT_LT(stoppedAt, 5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    m_turntable->RefreshSettings();
    EXPECT_EQ(stoppedAt, m_turntable->GetPosition());
}
} // namespace
