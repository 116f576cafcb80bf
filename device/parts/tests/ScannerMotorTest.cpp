#include "device/parts/ColorFilter.h"
#include "device/parts/Pandrive.h"
#include "device/parts/Turntable.h"
#include "device/parts/tests/ScannerPartsFixture.h"

#include <fstream>
#include <future>
#include <thread>

namespace
{
using Bytes = std::vector<std::uint8_t>;

Bytes ParamBytes(const DeviceCommand& packet, std::size_t count)
{
    return Bytes(packet.bytes.begin() + 8, packet.bytes.begin() + 8 + static_cast<long>(count));
}

std::string RootMessage(const std::function<void()>& call)
{
    const std::unique_ptr<CError> error = Raised(call);
    return error ? error->GetRootCause()->GetMessage() : "";
}

class ScannerMotorTest : public CScannerPartsFixture
{
protected:
    void SetUp() override
    {
        CScannerPartsFixture::SetUp();
        for (std::uint8_t id : {1, 2, 7})
        {
            m_motors->SetAbsoluteReady(id, true);
        }
        m_turntable = Ready(CRefPtr<CTurntable>(new CTurntable()));
        m_pandrive = Ready(CRefPtr<CPandrive>(new CPandrive()));
        m_wheel = Ready(CRefPtr<CColorFilter>(new CColorFilter()));
    }

    CRefPtr<CTurntable> m_turntable;
    CRefPtr<CPandrive> m_pandrive;
    CRefPtr<CColorFilter> m_wheel;
};

TEST_F(ScannerMotorTest, CommandsCarryTheExactBytes)
{
    struct SCase
    {
        const char* name;
        std::function<void()> action;
        std::uint8_t code;
        Bytes params;
    };
    const std::vector<SCase> cases = {
        {"turntable go",
         [&] { m_turntable->GoRelative(500, 0u); },
         0x17,
         {0x00, 0x07, 0xF8, 0x25, 0xF4, 0x01, 0x00, 0x00}},
        {"turntable run relative",
         [&] { m_turntable->GoRelative(9.0, 36.0); },
         0x16,
         {0x10, 0x07, 0x00, 0xFF, 0x00, 0x51, 0x25, 0x02, 0x40, 0x54, 0x89, 0x00}},
        {"turntable go absolute",
         [&] { m_turntable->GoAbsolute(-1000, 5000u); },
         0x18,
         {0x00, 0x07, 0x88, 0x13, 0x18, 0xFC, 0xFF, 0xFF}},
        {"turntable stop",
         [&] { m_turntable->Stop(); },
         0x17,
         {0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"pan go",
         [&] { m_pandrive->GoRelative(100, 0u); },
         0x17,
         {0x10, 0x01, 0xD0, 0x07, 0x64, 0x00, 0x00, 0x00}},
        {"pan go absolute, recalibrating",
         [&]
         {
             m_pandrive->SetRecalQuadHome(1);
             m_pandrive->GoAbsolute(200, 1000u);
         },
         0x18,
         {0x30, 0x01, 0xE8, 0x03, 0xC8, 0x00, 0x00, 0x00}},
        {"pan stop", [&] { m_pandrive->Stop(); }, 0x17, {0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"pan set position",
         [&] { m_pandrive->SetPosition(-5); },
         0x2E,
         {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFB, 0xFF, 0xFF, 0xFF}},
        {"wheel go",
         [&] { m_wheel->GoRelative(-640, 0u); },
         0x17,
         {0x00, 0x02, 0x00, 0x19, 0x80, 0xFD, 0xFF, 0xFF}},
        {"wheel to a filter",
         [&] { m_wheel->MoveToFilter(3, 1); },
         0x12,
         {0x00, 0x02, 0x01, 0x06, 0x80, 0x4A, 0x5D, 0x05, 0x00, 0x00, 0x00, 0x00}},
        {"wheel home", [&] { m_wheel->Locate(); }, 0x34, {0x00, 0x02, 0x00, 0x19, 0x00, 0x00, 0x00, 0x00}},
        {"wheel edge check",
         [&] { m_wheel->GoEdgeCheck(); },
         0x34,
         {0x40, 0x02, 0x00, 0x19, 0x00, 0x00, 0x00, 0x00}},
        {"status query", [&] { m_turntable->GetPosition(); }, 0x2F, {0x00, 0x07, 0x00, 0x00}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_motors->ClearReceived();
        c.action();
        // The scanner takes a command after the host has written it.
        ASSERT_TRUE(Eventually([&] { return !Sent(c.code).empty(); }, 2000));
        const std::vector<DeviceCommand> sent = Sent(c.code);
        EXPECT_EQ(c.params, ParamBytes(sent.front(), c.params.size()));
        EXPECT_EQ(0xBEEF, sent.front().U16(0));
        EXPECT_EQ(64, sent.front().U16(6));
        for (IScannerMotor* motor :
             {static_cast<IScannerMotor*>(m_turntable.Get()), static_cast<IScannerMotor*>(m_pandrive.Get()),
              static_cast<IScannerMotor*>(m_wheel.Get())})
        {
            EXPECT_EQ(IScannerMotor::kWaitDone, motor->Wait(3000));
        }
    }
}

TEST_F(ScannerMotorTest, TheCommandLogRecordsWhatThePartsSent)
{
    m_pandrive->Stop();
    const std::string path = ::testing::TempDir() + "/parts-command.log";
    std::remove(path.c_str());
    m_monitor->WriteCommandLog(path.c_str(), true, true, false);
    std::ifstream in(path, std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(
        std::string::npos,
        log.find(
            "\r\n----------------------------------------\r\n\r\nCOMMAND: 0x17. \r\n\r\nCPandrive::>Stop\r\n"
            "MAGIC NUMBER:0xBEEF\tINFO#:0x0\r\nPARAMS: 0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
            "0,"))
        << log;
}

TEST_F(ScannerMotorTest, TheStaticDescriptionComesFromTheDescriptorBlock)
{
    EXPECT_EQ(97200u, m_turntable->GetStepsPerRev());
    EXPECT_EQ(19440u, m_turntable->GetMaxSpeed());
    EXPECT_EQ(-97200, m_turntable->GetMinPosition());
    EXPECT_DOUBLE_EQ(36.0, m_turntable->GetDefaultSpeedA());
    EXPECT_DOUBLE_EQ(360.0, m_turntable->GetMaxPositionA());
    EXPECT_EQ(4000u, m_pandrive->GetQuadCountsPerRev());

    // Without steps per revolution the scale is the units per revolution alone.
    CSimulatedMotors::SDescriptor flat = CSimulatedMotors::DefaultDescriptor(1);
    flat.stepsPerRev = 0;
    m_motors->SetDescriptor(1, flat);
    CRefPtr<CPandrive> fresh = Ready(CRefPtr<CPandrive>(new CPandrive()));
    EXPECT_DOUBLE_EQ(2000.0 * 360.0, fresh->GetDefaultSpeedA());
}

TEST_F(ScannerMotorTest, AShortDescriptorBlockIsRefused)
{
    struct SCase
    {
        std::size_t held;
        const char* message;
    };
    const std::vector<SCase> cases = {
        {300, "The scanner's motor descriptor block holds 300 bytes, too few for the record of motor 7."},
        {0, "The scanner's motor descriptor block holds 0 bytes, too few for the record of motor 7."},
        {1791, "The scanner's motor descriptor block holds 1791 bytes, too few for the record of motor 7."},
    };
    for (const SCase& c : cases)
    {
        m_scanner->SetMemory(1, 7, std::vector<std::uint8_t>(c.held, 0xFF));
        CRefPtr<CTurntable> turntable = Ready(CRefPtr<CTurntable>(new CTurntable()));
        EXPECT_EQ(c.message, RootMessage([&] { turntable->GetMaxSpeed(); })) << c.held;
    }
}

TEST_F(ScannerMotorTest, MotorsAreNamedByTheirId)
{
    const std::vector<std::pair<std::uint8_t, const char*>> names = {
        {0, "OtherDevice"},        {1, "LaserTower"},         {2, "ColorWheel"},
        {3, "NotSupportedMotor3"}, {4, "NotSupportedMotor4"}, {5, "NotSupportedMotor5"},
        {6, "TurnTable2"},         {7, "TurnTable1"},         {9, "UnknownMotorId"},
    };
    for (const auto& [id, name] : names)
    {
        EXPECT_STREQ(name, IScannerMotor::MotorName(id));
    }
}

TEST_F(ScannerMotorTest, WaitEndsWithTheOutcomeOfTheMove)
{
    struct SCase
    {
        const char* name;
        std::function<void()> arrange;
        std::uint32_t timeoutMs;
        std::int32_t result;
        std::size_t stops;
        bool retried = false;
    };
    const std::vector<SCase> cases = {
        {"done", [] {}, 3000, IScannerMotor::kWaitDone, 0},
        {"stalled", [&] { m_motors->SetStallNextMove(7, true); }, 3000, IScannerMotor::kWaitStalled, 1},
        {"stalled, detection off",
         [&]
         {
             m_motors->SetStallNextMove(7, true);
             m_turntable->SetStallDetection(0);
         },
         3000, IScannerMotor::kWaitDone, 0},
        {"never settles", [&] { m_motors->SetNeverSettles(7, true); }, 400, IScannerMotor::kWaitTimedOut, 1},
        // Without limit the wait still ends, at the motor's wait limit.
        {"never settles, no limit", [&] { m_motors->SetNeverSettles(7, true); }, IScannerMotor::kWaitForever,
         IScannerMotor::kWaitTimedOut, 1},
        {"aborted",
         [&]
         {
             m_motors->SetNeverSettles(7, true);
             m_turntable->SetAbortRequest(true);
         },
         3000, IScannerMotor::kWaitAborted, 0},
        {"stalled, retried",
         [&]
         {
             m_motors->SetStallNextMove(7, true);
             m_turntable->SetRetryMove(IScannerMotor::CMD_MOTOR_GO, 5000, 2000);
         },
         3000, IScannerMotor::kWaitDone, 1, true},
        {"stalled, derated to nothing",
         [&]
         {
             m_motors->SetStallNextMove(7, true);
             m_motors->SetDerateLevel(7, 3);
             m_turntable->SetRetryMove(IScannerMotor::CMD_MOTOR_GO, 5000, 2000);
         },
         3000, IScannerMotor::kWaitStalled, 1},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_turntable = Ready(CRefPtr<CTurntable>(new CTurntable()));
        m_motors->SetNeverSettles(7, false);
        m_motors->SetDerateLevel(7, 0);
        m_motors->SetPosition(7, 0);
        c.arrange();
        m_motors->ClearReceived();
        m_turntable->GoRelative(2000, 0u);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(c.result, m_turntable->Wait(c.timeoutMs));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        // The scanner takes the last commands a moment after the wait has ended.
        Eventually([&] { return Stops() >= c.stops; }, 1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(c.stops, Stops());
        // A retry is the stored move at its stored speed.
        const std::vector<DeviceCommand> goes = Sent(IScannerMotor::CMD_MOTOR_GO);
        EXPECT_EQ(c.retried, std::any_of(goes.begin(), goes.end(),
                                         [](const DeviceCommand& go) { return go.U16(10) == 5000; }));
        m_turntable->SetAbortRequest(false);
    }
    // A wait of no time gives the status poll no time either.
    EXPECT_EQ("CDeviceCommandMonitor::PollForScannerStatus() timed out",
              RootMessage([&] { m_turntable->Wait(0); }));
}

TEST_F(ScannerMotorTest, AStatusTheScannerRefusedIsNeverTaken)
{
    EXPECT_EQ(0, m_turntable->GetPosition());
    m_motors->SetStatusReplyFails(7, true);
    struct SCase
    {
        const char* name;
        std::function<void()> call;
        const char* outer;
    };
    const std::vector<SCase> cases = {
        {"position", [&] { m_turntable->GetPosition(); }, "Error in method GetPosition()"},
        {"quadrature count", [&] { m_turntable->GetQuadratureCount(); },
         "Error in method GetQuadratureCount()"},
        {"absolute ready", [&] { m_turntable->IsAbsoluteReady(); }, "Error in method IsAbsoluteReady()"},
    };
    for (const SCase& c : cases)
    {
        const std::unique_ptr<CError> error = Raised(c.call);
        ASSERT_TRUE(error) << c.name;
        EXPECT_STREQ(c.outer, error->GetMessage());
        EXPECT_STREQ("The scanner refused command 0x2F (reply code 3).", error->GetRootCause()->GetMessage());
    }
}

TEST_F(ScannerMotorTest, AFailedTransferReachesTheMover)
{
    static_cast<void>(m_turntable->GetMaxSpeed());
    m_scanner->InjectFault(CScannerSimulator::EFault::kStallCommandPipe);
    const std::unique_ptr<CError> error = Raised([&] { m_turntable->GoRelative(100, 0u); });
    ASSERT_TRUE(error);
    EXPECT_STREQ("Error in method GoRelative()", error->GetMessage());
    EXPECT_TRUE(ChainHas(error.get(), "CError is sending a command to the device"));
    // The caller decides what the user sees: nothing was shown on the way, under the caller's lock.
    EXPECT_TRUE(m_registry.Handled().empty());
    m_comm->ResetPipe(4);
}

TEST_F(ScannerMotorTest, AStatusThatStopsAdvancingEndsTheSettleWait)
{
    m_turntable->SetWaitLimit(800);
    m_turntable->GoRelative(100, 0u);
    m_motors->SetFrozenTimeStamp(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ("No status newer than the last command of motor TurnTable1 came within 800 ms.",
              RootMessage([&] { m_turntable->IsMoving(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(ScannerMotorTest, DerateSpeedLimitsByTheDerateLevel)
{
    const std::vector<std::pair<std::uint16_t, std::uint16_t>> levels = {
        {0, 19440}, {1, 17107}, {2, 14580}, {3, 0}};
    for (const auto& [level, limit] : levels)
    {
        m_motors->SetDerateLevel(7, level);
        m_turntable->IsAbsoluteReady();
        EXPECT_EQ(limit, m_turntable->DerateSpeed(20000)) << level;
    }
    CSimulatedMotors::SDescriptor fast = CSimulatedMotors::DefaultDescriptor(7);
    fast.maxSpeed = 80000;
    m_motors->SetDescriptor(7, fast);
    m_motors->SetDerateLevel(7, 0);
    CRefPtr<CTurntable> turntable = Ready(CRefPtr<CTurntable>(new CTurntable()));
    turntable->IsAbsoluteReady();
    static_cast<void>(turntable->GetMaxSpeed());
    EXPECT_EQ("Range error converting (70000.00) to USHORT.",
              RootMessage([&] { turntable->DerateSpeed(70000); }));
}

TEST_F(ScannerMotorTest, TheTuneAlternatesAndEndsOnAnAbort)
{
    auto song = std::async(std::launch::async, [&] { m_pandrive->PlaySong(); });
    ASSERT_TRUE(Eventually([&] { return m_motors->ReceivedWithCode(0x17).size() >= 3; }, 3000));
    m_pandrive->SetAbortRequest(true);
    EXPECT_EQ(std::future_status::ready, song.wait_for(std::chrono::seconds(1)));
    song.get();
    const std::vector<CSimulatedMotors::SReceived> received = m_motors->Received();
    ASSERT_GE(received.size(), 3u);
    const DeviceCommand& first = received[0].packet;
    EXPECT_EQ(21096, first.U16(10));
    EXPECT_EQ(5274, static_cast<std::int32_t>(first.U32(12)));
    EXPECT_EQ(-5274, static_cast<std::int32_t>(received[1].packet.U32(12)));
    EXPECT_EQ(5588, static_cast<std::int32_t>(received[2].packet.U32(12)));
    // The pan drive pauses a beat and 25 ms after each note.
    const auto pause = received[1].when - received[0].when;
    EXPECT_GE(pause, std::chrono::milliseconds(270));
    EXPECT_LT(pause, std::chrono::milliseconds(500));
}
} // namespace
