#include "device/controllers/PicLaserArrayController.h"
#include "device/controllers/tests/ControllerTestSupport.h"
#include "device/parts/PicLaserSource.h"
#include "device/parts/tests/PartSimulatorFixture.h"
#include "device/simulator/SimulatedLasers.h"
#include "shared/system/SystemDashboard.h"
#include "shared/system/tests/ScratchSystem.h"

#include <functional>
#include <set>
#include <thread>

namespace
{
constexpr std::uint8_t kFirstBoard = 4;
constexpr std::uint8_t kSecondBoard = 6;

class LaserArrayControllerTest : public CPartSimulatorFixture
{
protected:
    void SetUp() override
    {
        CPartSimulatorFixture::SetUp();
        m_lasers = std::make_unique<CSimulatedLasers>(*m_scanner);
    }
    void TearDown() override
    {
        CPartSimulatorFixture::TearDown();
        m_lasers.reset();
    }

    template <class Controller = CPicLaserArrayController> CRefPtr<Controller> Make(std::uint32_t revision)
    {
        CRefPtr<Controller> controller = new Controller(revision, CRefPtr<IDeviceCommandMonitor>(m_monitor));
        controller->Initialize();
        return controller;
    }

    static std::uint8_t Address(std::uint8_t physical) { return physical < 4 ? kFirstBoard : kSecondBoard; }
    std::uint8_t Intensity(std::uint8_t physical) const
    {
        return m_lasers->Intensity(Address(physical), physical & 3);
    }
    std::set<std::uint8_t> LasersOn() const
    {
        std::set<std::uint8_t> on;
        for (std::uint8_t physical = 0; physical < 8; ++physical)
        {
            if (Intensity(physical) != 0)
            {
                on.insert(physical);
            }
        }
        return on;
    }

    // Runs a self test whose warm-up sees a board error arrive once all eight lasers are on.
    template <class Test> void WithErrorDuringWarmUp(CPicLaserArrayController& lasers, Test&& test)
    {
        lasers.SetWarmUpTime(std::chrono::milliseconds(1500));
        std::thread board(
            [&]
            {
                Eventually([&] { return LasersOn().size() == 8; }, 1500);
                m_lasers->QueueError(kSecondBoard, 0, 1, 1);
            });
        test();
        board.join();
    }

    std::unique_ptr<CSimulatedLasers> m_lasers;
};

TEST_F(LaserArrayControllerTest, TheOlderArrayRefusesWhatItsBoardCannotDo)
{
    CRefPtr<CLaserArrayController> lasers = Make<CLaserArrayController>(0);
    EXPECT_EQ(lasers->GetTotalLaserCount(), 4);
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    std::uint8_t c = 0;
    const std::pair<std::function<void()>, std::string> refusals[] = {
        {[&] { lasers->GetLaserCount(0); }, "Function GetLaserCount() is not valid for this scanner Rev!"},
        {[&] { lasers->GetBankCount(); }, "Function GetBankCount() is not valid for this Rev!"},
        {[&] { lasers->GetPhotoDiodeCurrent(0, 0); },
         "Function GetPhotoDiodeCurrent() is not valid for this scanner Rev!"},
        {[&] { lasers->GetLaserCurrent(0, 0); },
         "Function GetLaserCurrent() is not valid for this scanner Rev!"},
        {[&] { lasers->GetLaserTemp(0, 0); }, "Function GetLaserTemp() is not valid for this scanner Rev!"},
        {[&] { lasers->GetLaserTempF(0, 0); }, "Function GetLaserTempF() is not valid for this scanner Rev!"},
        {[&] { lasers->GetLaserTempC(0, 0); }, "Function GetLaserTempC() is not valid for this scanner Rev!"},
        {[&] { lasers->GetLaserTempK(0, 0); }, "Function GetLaserTempK() is not valid for this scanner Rev!"},
        {[&] { lasers->GetErrorCount(); }, "Function GetErrorCount() is not valid for this scanner Rev!"},
        {[&] { lasers->GetError(a, b, c); }, "Function GetError() is not valid for this scanner Rev!"},
        {[&] { lasers->SetRawIntensity(0, 0, 1); },
         "Function SetRawIntensity(,,) is not valid for this scanner Rev!"},
        {[&] { lasers->SetCalibConst(0, 0, 1, 1); },
         "Function SetCalibConst() is not valid for this scanner Rev!"},
    };
    for (const auto& [call, text] : refusals)
    {
        EXPECT_EQ(ErrorChain(call), std::vector<std::string>{text});
    }
    m_scanner->ClearCommandLog();
    lasers->Shutdown();
    EXPECT_TRUE(m_scanner->GetCommandLog().empty());

    lasers->SetRawIntensity(1, 2);
    EXPECT_EQ(m_lasers->OnOffStates()[2], 1);
    EXPECT_FLOAT_EQ(lasers->GetNormalizedIntensity(2), 1.0f / 2500.0f);
    ExpectOnlyCalibrationType(*lasers, IScannerCalibration::kLaserArray);

    CRefPtr<CLaserArrayController> loose =
        new CLaserArrayController(0, CRefPtr<IDeviceCommandMonitor>(m_monitor));
    const std::vector<std::string> chain = ErrorChain([&] { loose->GetRawIntensity(0); });
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0], "Error in method GetRawIntensity()");
    loose->Shutdown();
    loose->RefreshSettings();
}

TEST_F(LaserArrayControllerTest, TheDepthRangeChoosesThePhysicalLasers)
{
    const std::tuple<std::int32_t, std::int32_t, std::set<std::uint8_t>> cases[] = {
        {0, 0, {1}}, {0, 1, {0, 2, 3}}, {0, 2, {0}},       {0, 3, {}},  {0, 4, {2}}, {0, 5, {3}},
        {0, 6, {}},  {1, 0, {5}},       {1, 1, {4, 6, 7}}, {1, 2, {4}}, {1, 3, {}},  {1, 4, {6}},
        {1, 5, {7}}, {2, 3, {3}},       {2, 7, {7}},       {2, 9, {}},  {3, 1, {}},
    };
    for (const auto& [range, laser, physical] : cases)
    {
        CRefPtr<CPicLaserArrayController> lasers = Make(0x200);
        lasers->SetRawIntensityAll(0, 0);
        lasers->SetRawIntensityAll(0, 4);
        lasers->SetDepthRange(range);
        lasers->SetRawIntensity(77, laser);
        EXPECT_EQ(LasersOn(), physical) << range << " " << laser;
    }
}

TEST_F(LaserArrayControllerTest, NormalisedIntensitiesScaleToTheBoardsRangeAndOthersAreRefused)
{
    CRefPtr<CPicLaserArrayController> lasers = Make(0x200);
    lasers->SetNormalizedIntensity(6, 1.0f);
    EXPECT_EQ(Intensity(6), 255);
    lasers->SetNormalizedIntensityAll(0, 0.5f);
    EXPECT_EQ(LasersOn(), (std::set<std::uint8_t>{0, 1, 2, 3, 6}));
    EXPECT_EQ(Intensity(2), 127);

    const std::pair<float, std::vector<std::string>> refused[] = {
        {-0.5f, {"Error in method SetNormalizedIntensity()", "Range error converting ( -127.50) to UINT."}},
        // Narrowed to the board's byte this would have been 126.
        {1.5f,
         {"Error in method SetNormalizedIntensity()", "Error in method SetRawIntensity(,)",
          "Invalid light source intensity requested(382)"}},
    };
    for (const auto& [normalized, chain] : refused)
    {
        EXPECT_EQ(ErrorChain([&] { lasers->SetNormalizedIntensity(5, normalized); }), chain) << normalized;
        EXPECT_EQ(Intensity(5), 0);
    }
    EXPECT_EQ(ErrorChain([&] { lasers->SetRawIntensityAll(300, 4); }).back(),
              "Invalid light source intensity requested(300)");
    EXPECT_EQ(Intensity(6), 255);
}

TEST_F(LaserArrayControllerTest, ABoardErrorStaysWithItsLaserForTheLifeOfTheController)
{
    CRefPtr<CPicLaserArrayController> lasers = Make(0x200);
    m_lasers->QueueError(kFirstBoard, 0, 9, 1);
    EXPECT_TRUE(lasers->CheckLaserErrors());

    m_lasers->QueueError(kFirstBoard, 0, 2, CPicLaserArrayController::kOverTemperature);
    EXPECT_FALSE(lasers->CheckLaserErrors());
    EXPECT_EQ(lasers->GetLaserErrorState(2), CPicLaserArrayController::kOverTemperature);
    EXPECT_EQ(lasers->GetErrorCount(), 0);

    EXPECT_EQ(ErrorChain([&] { lasers->SetRawIntensity(0, 2, 10); }),
              (std::vector<std::string>{
                  "Error in method SetRawIntensity(,,)",
                  "Laser OverTemp error detected while setting the intensity for laser #2."}));
    lasers->SetRawIntensity(0, 3, 10);
    EXPECT_EQ(Intensity(3), 10);
    lasers->SetRawIntensity(0, 2, 0);
    const std::pair<std::function<void()>, std::string> refused[] = {
        {[&] { lasers->SetRawIntensity(10, 2); },
         "Laser hardware error detected in CPicLaserArrayController::SetRawIntensity()"},
        {[&] { lasers->SetRawIntensityAll(10, 0); },
         "Laser hardware error detected in CPicLaserArrayController::SetRawIntensityAll()"},
        {[&] { lasers->SetNormalizedIntensity(0, 0.5f); },
         "Laser hardware error detected in CPicLaserArrayController::SetRawIntensity()"},
    };
    for (const auto& [call, text] : refused)
    {
        EXPECT_EQ(ErrorChain(call).back(), text);
    }
    lasers->SetRawIntensityAll(0, 0);
    EXPECT_TRUE(LasersOn().empty());

    m_lasers->QueueError(kSecondBoard, 0, 5, 7);
    EXPECT_FALSE(lasers->CheckLaserErrors());
    EXPECT_EQ(ErrorChain([&] { lasers->SetRawIntensity(0, 5, 1); }).back(),
              "Laser unknown error detected while setting the intensity for laser #5.");
}

TEST_F(LaserArrayControllerTest, TheDashboardShowsTheRangesLasersGoodAndAReportedLaserBad)
{
    CScratchSystem scratch;
    CRefPtr<CSystemDashboard> dashboard = new CSystemDashboard();
    ASSERT_EQ(scratch.System().RegisterObject(dashboard.Get(), nullptr, false), S_OK);
    CRefPtr<CPicLaserArrayController> lasers = Make(0x200);
    const std::pair<std::int32_t, std::vector<std::int32_t>> ranges[] = {
        {0, {1, 1, 1, 1, 0, 0, 0, 0}},
        {1, {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& [range, states] : ranges)
    {
        lasers->SetDepthRange(range);
        EXPECT_TRUE(lasers->CheckLaserErrors());
        std::vector<std::int32_t> shown;
        for (std::int32_t laser = 1; laser <= 8; ++laser)
        {
            shown.push_back(dashboard->ScannerLaser(laser));
        }
        EXPECT_EQ(shown, states) << range;
    }
    m_lasers->QueueError(kFirstBoard, 0, 2, 1);
    EXPECT_FALSE(lasers->CheckLaserErrors());
    EXPECT_EQ(dashboard->ScannerLaser(3), ISystemDashboard::kBad);
}

TEST_F(LaserArrayControllerTest, ReadingsAreScaledFromTheBoardsBytes)
{
    CRefPtr<CPicLaserArrayController> lasers = Make(0x200);
    m_lasers->SetCurrent(kSecondBoard, 1, 100);
    EXPECT_NEAR(lasers->GetLaserCurrent(0, 5), 23.53f, 1e-4);
    lasers->SetRawIntensity(0, 1, 200);
    EXPECT_NEAR(lasers->GetPhotoDiodeCurrent(0, 1), 0.7f, 1e-5);
    m_lasers->SetLaserTemperatures(2980, 2980);
    EXPECT_TRUE(Eventually([&] { return lasers->GetLaserTempC(0, 2) == 25.0f; }));
    EXPECT_FLOAT_EQ(lasers->GetLaserTempF(0, 2), 77.0f);
    EXPECT_FLOAT_EQ(lasers->GetLaserTempK(0, 2), 298.15f);
    EXPECT_EQ(lasers->GetTotalLaserCount(), 8);
    EXPECT_EQ(lasers->GetBankCount(), 1);
    EXPECT_EQ(lasers->GetLaserCount(0), 4);

    // A board that never has a current ready ends the read instead of holding the caller.
    m_lasers->SetCurrent(kFirstBoard, 0, CPicLaserArrayController::kCurrentNotReady);
    EXPECT_EQ(ErrorChain([&] { lasers->GetLaserCurrent(0, 0); }),
              (std::vector<std::string>{"Error in method GetLaserCurrent()",
                                        "No current reading from laser #0 of bank 0 after 100 tries."}));
}

TEST_F(LaserArrayControllerTest, TheExtendedTestJudgesTheAverageDriveCurrentAndLeavesTheLasersOff)
{
    const std::tuple<std::uint8_t, bool, bool, const char*> cases[] = {
        {84, false, false,
         "Laser controller has failed the extended test. Average drive current is out of range."},
        {85, false, true, "Laser controller has passed the extended test."},
        {127, false, true, "Laser controller has passed the extended test."},
        {128, false, false,
         "Laser controller has failed the extended test. Average drive current is out of range."},
        {106, true, false,
         "Laser controller has failed extended test! One or more lasers failed to start properly"},
    };
    for (const auto& [raw, boardError, passed, text] : cases)
    {
        CRefPtr<CPicLaserArrayController> lasers = Make(0x200);
        lasers->SetWarmUpTime(std::chrono::milliseconds(0));
        for (std::uint8_t laser = 0; laser < 4; ++laser)
        {
            m_lasers->SetCurrent(kFirstBoard, laser, raw);
            m_lasers->SetCurrent(kSecondBoard, laser, raw);
        }
        TestReport report;
        if (boardError)
        {
            WithErrorDuringWarmUp(*lasers, [&] { lasers->ExpandedTest(0, report); });
        }
        else
        {
            lasers->ExpandedTest(0, report);
        }
        EXPECT_EQ(report.GetPassed() != 0, passed) << int{raw};
        EXPECT_EQ(report.GetResult(), text);
        EXPECT_EQ(report.GetUnits(), "mA");
        EXPECT_NEAR(report.GetValue(), raw * 0.2353f, 1e-3);
        EXPECT_TRUE(LasersOn().empty()) << int{raw};
    }
}

TEST_F(LaserArrayControllerTest, TheBasicTestFailsOnBoardErrorsAndAlwaysSwitchesTheLasersOff)
{
    CRefPtr<CPicLaserArrayController> lasers = Make(0x200);
    lasers->SetWarmUpTime(std::chrono::milliseconds(50));
    TestReport report;
    lasers->BasicTest(report);
    EXPECT_TRUE(LasersOn().empty());
    EXPECT_EQ(report.GetResult(), "");
    EXPECT_EQ(m_lasers->Intensity(kSecondBoard, 3), 0);
    const std::vector<DeviceCommand> frames = Sent(CLaserSource::kCmdLaserBoard);
    std::set<std::uint8_t> switchedOn;
    for (const DeviceCommand& frame : frames)
    {
        if (frame.U16(CPicLaserSource::kFrameClass) == 0x0101 &&
            frame.U8(CPicLaserSource::kFrameData + 2) == 255)
        {
            switchedOn.insert(
                static_cast<std::uint8_t>(frame.U8(CPicLaserSource::kFrameAddress) == kFirstBoard
                                              ? frame.U8(CPicLaserSource::kFrameData + 1)
                                              : frame.U8(CPicLaserSource::kFrameData + 1) + 4));
        }
    }
    EXPECT_EQ(switchedOn, (std::set<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));

    // The error arrives while the lasers are on: the test fails and still switches them all off.
    CRefPtr<CPicLaserArrayController> second = Make(0x200);
    WithErrorDuringWarmUp(
        *second,
        [&] { EXPECT_EQ(ErrorChain([&] { second->BasicTest(report); }).back(), "Basic laser error."); });
    EXPECT_TRUE(LasersOn().empty());

    // A board that stops answering mid-test is reported, and the lasers are still switched off.
    CRefPtr<CPicLaserArrayController> third = Make(0x200);
    third->SetWarmUpTime(std::chrono::milliseconds(0));
    m_lasers->SetCurrent(kSecondBoard, 2, CPicLaserArrayController::kCurrentNotReady);
    EXPECT_EQ(ErrorChain([&] { third->ExpandedTest(0, report); }).front(),
              "Error in method CPicLaserArrayController::ExpandedTest()");
    EXPECT_TRUE(LasersOn().empty());
}

TEST_F(LaserArrayControllerTest, OtherCallersAreServedWhileTheLasersWarmUp)
{
    CRefPtr<CPicLaserArrayController> lasers = Make(0x200);
    lasers->SetWarmUpTime(std::chrono::milliseconds(3000));
    TestReport report;
    std::thread test([&] { lasers->BasicTest(report); });
    ASSERT_TRUE(Eventually([&] { return LasersOn().size() == 8; }, 3000));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lasers->GetRawIntensity(4), 255);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    test.join();
    EXPECT_TRUE(LasersOn().empty());
}

TEST_F(LaserArrayControllerTest, ShutdownSwitchesBothBanksOffAndNeverFails)
{
    CRefPtr<CPicLaserArrayController> lasers = Make(0x200);
    lasers->SetRawIntensityAll(40, 0);
    lasers->SetRawIntensityAll(40, 4);
    lasers->Shutdown();
    EXPECT_TRUE(LasersOn().empty());

    lasers->SetRawIntensityAll(40, 4);
    m_scanner->InjectFault(CScannerSimulator::EFault::kStallCommandPipe, 1000);
    lasers->Shutdown();
    lasers->RefreshSettings();
    m_scanner->ClearFaults();
    EXPECT_EQ(Intensity(5), 40);
}

TEST_F(LaserArrayControllerTest, BoardWordsTravelLittleEndianAndFailuresNameTheOperation)
{
    CRefPtr<CPicLaserArrayController> lasers = Make(0x200);
    ILaserArrayController::BoardWords words{0x04030201u, 0, 0, 0, 0x0D0C0B0Au};
    lasers->SendCommand(words);
    const std::vector<DeviceCommand> sent = Sent(CLaserSource::kCmdLaserBoard, 1);
    ASSERT_FALSE(sent.empty());
    const std::vector<std::uint8_t> block = Params(sent.back(), 20);
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin(), block.begin() + 4),
              (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin() + 16, block.end()),
              (std::vector<std::uint8_t>{0x0A, 0x0B, 0x0C, 0x0D}));

    m_lasers->FailNextFrame(CPicLaserSource::kGetBankCount, 2);
    const std::vector<std::string> chain = ErrorChain([&] { lasers->GetBankCount(); });
    ASSERT_GE(chain.size(), 3u);
    EXPECT_EQ(chain[0], "Error in method GetBankCount()");
    EXPECT_EQ(chain[1], "Error in method GetBankCount()");
}
} // namespace
