#include "device/parts/LaserSourceFactory.h"
#include "device/parts/PicLaserSource_v2.h"
#include "device/parts/tests/PartSimulatorFixture.h"
#include "device/simulator/SimulatedLasers.h"

#include <chrono>
#include <functional>
#include <typeinfo>

namespace
{
class LaserSourceTest : public CPartSimulatorFixture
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

    CRefPtr<CLaserSource> Lasers(std::uint32_t revision)
    {
        return Attached(LaserSourceFactory::CreatePart(revision));
    }
    std::vector<DeviceCommand> Frames(std::size_t count = 0) const
    {
        return Sent(CLaserSource::kCmdLaserBoard, count);
    }

    std::unique_ptr<CSimulatedLasers> m_lasers;
};

TEST(LaserSourceFactory, TheRevisionChoosesTheLaserGeneration)
{
    const std::pair<std::uint32_t, const std::type_info*> cases[] = {
        {0, &typeid(CLaserSource)},           {0xFF, &typeid(CLaserSource)},
        {0x100, &typeid(CPicLaserSource)},    {0x1FF, &typeid(CPicLaserSource)},
        {0x200, &typeid(CPicLaserSource_v2)}, {0x300, &typeid(CPicLaserSource_v2)},
    };
    for (const auto& [revision, type] : cases)
    {
        CRefPtr<CLaserSource> part = LaserSourceFactory::CreatePart(revision);
        EXPECT_EQ(typeid(*part), *type) << std::hex << revision;
    }
}

TEST_F(LaserSourceTest, TheBoardFrameCarriesAddressCommandLengthAndCheckByte)
{
    CRefPtr<CLaserSource> lasers = Lasers(0x100);
    EXPECT_EQ(lasers->GetBankCount(), 1);
    EXPECT_EQ(lasers->SetRawIntensity(0, 5, 0x80), false);
    const std::vector<DeviceCommand> frames = Frames(2);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(Params(frames[0], 9), (std::vector<std::uint8_t>{0x04, 0x5F, 0x02, 0x01, 0x00, 0x5C, 0, 0, 0}));
    EXPECT_EQ(Params(frames[1], 11),
              (std::vector<std::uint8_t>{0x06, 0x5F, 0x01, 0x01, 0x03,
                                         0x5F ^ 0x01 ^ 0x01 ^ 0x03 ^ 0x01 ^ 0x80, 0, 0, 0x00, 0x01, 0x80}));
    EXPECT_EQ(lasers->GetRawIntensity(5), 0x80u);
    EXPECT_EQ(m_lasers->Intensity(6, 1), 0x80);
    EXPECT_TRUE(lasers->IsLightOn());
}

TEST_F(LaserSourceTest, IntensitiesAreRecordedOnlyWhenTheBoardTookThem)
{
    CRefPtr<CLaserSource> lasers = Lasers(0x200);
    lasers->SetRawIntensityAll(0x40, 6);
    for (std::uint32_t position = 0; position < 8; ++position)
    {
        EXPECT_EQ(lasers->GetRawIntensity(position), position >= 4 ? 0x40u : 0u) << position;
    }
    EXPECT_EQ(Frames(1).back().U8(17), 0xFF);
    EXPECT_EQ(m_lasers->Intensity(6, 3), 0x40);

    m_lasers->FailNextFrame(CPicLaserSource::kSetIntensity, 2);
    EXPECT_EQ(
        ErrorChain([&] { lasers->SetRawIntensity(0x90, 5); }),
        (std::vector<std::string>{"Error in method SetRawIntensity(,)", "Error in method SetRawIntensity(,,)",
                                  "The specified laser has been temporarily disabled due to an "
                                  "overcurrent/overtemp condition."}));
    EXPECT_EQ(lasers->GetRawIntensity(5), 0x40u);
    m_lasers->FailNextFrame(CPicLaserSource::kSetIntensity, 128);
    EXPECT_FALSE(ErrorChain([&] { lasers->SetRawIntensityAll(0x10, 0); }).empty());
    EXPECT_EQ(lasers->GetRawIntensity(0), 0u);

    lasers->SetRawIntensityAll(0, 4);
    EXPECT_FALSE(lasers->IsLightOn());
    // Out of the table: nothing is sent.
    const std::size_t before = Frames(4).size();
    EXPECT_TRUE(lasers->SetRawIntensity(0, 8, 1));
    EXPECT_TRUE(lasers->SetCalibConst(0, 9, 1, 1));
    EXPECT_EQ(lasers->GetLaserIntensity(0, 8), 0);
    EXPECT_EQ(lasers->GetLaserCurrent(0, 8), 1);
    lasers->SetRawIntensity(5, 12);
    EXPECT_EQ(Frames().size(), before);
}

TEST(PicLaserSourceStatus, EveryStatusAndCommandHasItsMessage)
{
    const struct
    {
        std::uint8_t status;
        std::uint16_t command;
        const char* text;
    } cases[] = {
        {0, 0x0203, "Laser command succeeded."},
        {1, 0x0101, "Nonexistant laser specified in command."},
        {1, 0x0102, "Nonexistant laser specified in command."},
        {1, 0x0202, "Nonexistant laser bank specified in command."},
        {1, 0x0205, "Nonexistant laser bank specified in command."},
        {1, 0x02FF, "A laser error status was queried, but no errors have occurred."},
        {2, 0x0101,
         "The specified laser has been temporarily disabled due to an overcurrent/overtemp condition."},
        {2, 0x0102, "The specified calibration value is out of range."},
        {2, 0x0204, "Nonexistant laser specified in command."},
        {128, 0x0101, "Error communicating with laser board."},
        {129, 0x02FE, "Unrecognized command sent to laser board."},
        {130, 0x0201, "LRC Error communicating with laser board."},
        {1, 0x0103, "Unspecified laser control failure(0x 1)."},
        {2, 0x0201, "Unspecified laser control failure(0x 2)."},
        {5, 0x0101, "Unspecified laser control failure(0x 5)."},
        {0xAB, 0x0101, "Unspecified laser control failure(0xAB)."},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CPicLaserSource::StatusText(c.status, c.command), c.text)
            << int{c.status} << " " << c.command;
    }
}

TEST_F(LaserSourceTest, BoardQueriesReturnWhatTheBoardsReport)
{
    CRefPtr<CLaserSource> lasers = Lasers(0x100);
    std::uint8_t first = 9;
    std::uint8_t laser = 9;
    std::uint8_t kind = 9;
    EXPECT_EQ(lasers->GetError(first, laser, kind), 0xFF);
    EXPECT_EQ(std::vector<std::uint8_t>({first, laser, kind}), std::vector<std::uint8_t>(3, 0));
    EXPECT_TRUE(Eventually([&] { return Frames().size() == 2; }));

    m_lasers->QueueError(6, 7, 2, 1);
    m_lasers->QueueError(4, 3, 1, 2);
    m_lasers->SetCurrent(6, 2, 42);
    EXPECT_EQ(lasers->GetErrorCount(), 2);
    EXPECT_EQ(lasers->GetError(first, laser, kind), 0);
    EXPECT_EQ(std::vector<std::uint8_t>({first, laser, kind}), (std::vector<std::uint8_t>{3, 1, 2}));
    EXPECT_EQ(lasers->GetError(first, laser, kind), 0);
    EXPECT_EQ(std::vector<std::uint8_t>({first, laser, kind}), (std::vector<std::uint8_t>{7, 2, 1}));
    EXPECT_EQ(lasers->GetLaserCount(0), 4);
    EXPECT_EQ(lasers->GetLaserCurrent(0, 6), 42);
    EXPECT_FALSE(lasers->AutoCalibrate(1));
    EXPECT_EQ(Frames().back().U8(8), 6);

    m_lasers->SetCurrentNeverSettles(true);
    EXPECT_NE(lasers->GetLaserCurrent(0, 6), lasers->GetLaserCurrent(0, 6));
}

TEST_F(LaserSourceTest, TemperaturesAndReadinessComeFromTheStatus)
{
    m_lasers->SetBoardTemperatures(3030, 3130);
    m_lasers->SetLaserTemperatures(3230, 3330);
    const std::tuple<std::uint32_t, std::uint8_t, float> temperatures[] = {
        {0x100, 2, 30.0f}, {0x100, 5, 40.0f}, {0x200, 2, 50.0f}, {0x200, 7, 60.0f}};
    for (const auto& [revision, position, celsius] : temperatures)
    {
        EXPECT_FLOAT_EQ(Lasers(revision)->GetLaserTempC(0, position), celsius)
            << revision << " " << int{position};
    }
    EXPECT_EQ(ErrorChain([&] { Lasers(0x200)->GetLaserTempC(0, 9); }),
              (std::vector<std::string>{
                  "Error in method GetLaserTempC()",
                  "An invalid laser param (9) was passed to CPicLaserSource::GetLaserTempC()"}));

    const std::tuple<std::uint16_t, std::uint16_t, bool> readiness[] = {
        {0x03, 0x03, true},  {0x83, 0x23, true},  {0x01, 0x03, false},
        {0x03, 0x02, false}, {0x43, 0x03, false}, {0x03, 0x13, false}};
    CRefPtr<CLaserSource> lasers = Lasers(0x200);
    for (const auto& [low, high, ready] : readiness)
    {
        m_lasers->SetCommStatus(low, high);
        m_monitor->ClearScannerStatus();
        EXPECT_EQ(lasers->IsLaserBoardReady(), ready) << low << " " << high;
    }
}

TEST_F(LaserSourceTest, TheOldLasersAreSwitchedOnAndOffTogether)
{
    CRefPtr<CLaserSource> lasers = Lasers(0);
    EXPECT_TRUE(lasers->IsLaserBoardReady());
    EXPECT_FALSE(lasers->AutoCalibrate(0));
    lasers->SetRawIntensity(2500, 1);
    lasers->SetRawIntensity(2500, 1);
    const std::vector<DeviceCommand> sent = Sent(CLaserSource::kCmdLasers, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Params(sent[0], 5), (std::vector<std::uint8_t>{3, 1, 3, 3, 0}));
    EXPECT_TRUE(lasers->IsLightOn());
    lasers->TurnOffLight();
    EXPECT_TRUE(lasers->IsLightOn()) << "laser 0 was off already; laser 1 stays on";
    lasers->SetRawIntensity(0, 1);
    EXPECT_FALSE(lasers->IsLightOn());
    lasers->SetRawIntensity(1, 3);
    lasers->RefreshSettings();
    EXPECT_EQ(lasers->GetRawIntensity(3), 1u);
    EXPECT_EQ(lasers->GetRawIntensity(1), 0u);

    std::uint8_t block[CLaserSource::kBlockSize] = {0x04, 0x5F, 0x02, 0x01, 0x00, 0x5C};
    lasers->SendCommand(block);
    EXPECT_EQ(block[8], 1) << "the bank count the board answered";
}

TEST_F(LaserSourceTest, FailuresReachTheCallerInTheOperationsMessages)
{
    using Call = std::function<void(CLaserSource&)>;
    const struct
    {
        std::uint32_t revision;
        Call call;
        std::vector<std::string> chain;
    } cases[] = {
        {0, [](CLaserSource& l) { l.GetBankCount(); }, {"Function not valid for this rev!"}},
        {0,
         [](CLaserSource& l) { l.SetRawIntensityAll(1, 0); },
         {"Function SetRawIntensityAll() is not valid for this scanner Rev!"}},
        {0,
         [](CLaserSource& l) { l.SetRawIntensity(2501, 0); },
         {"Error in method SetRawIntensity()", "Invalid light source intensity requested(2501)"}},
        {0,
         [](CLaserSource& l) { l.SetRawIntensity(1, 4); },
         {"Error in method SetRawIntensity()", "Invalid laser id (4)"}},
        {0,
         [](CLaserSource& l) { l.RefreshSettings(); },
         {"Error in method RefreshSettings()", "Error sending command to device"}},
        {0,
         [](CLaserSource& l) { l.SetRawIntensity(5, 2); },
         {"Error in method SetRawIntensity()", "Error sending command to device"}},
        {0x100,
         [](CLaserSource& l) { l.GetBankCount(); },
         {"Error in method GetBankCount()", "Error sending command to device"}},
        {0x100,
         [](CLaserSource& l) { l.GetLaserCount(0); },
         {"Error in method GetLaserCount()", "Error sending command to device)"}},
        {0x100,
         [](CLaserSource& l) { l.AutoCalibrate(0); },
         {"Error in method SetCalibConst()", "Error sending command to device"}},
        {0x200,
         [](CLaserSource& l) { l.GetErrorCount(); },
         {"Error in method GetErrorCount()", "Error sending command to device"}},
        {0x200,
         [](CLaserSource& l) { l.SetCalibConst(0, 1, 2, 3); },
         {"Error in method SetCalibConst()", "Error sending command to device"}},
    };
    m_lasers->SetRefuseReplies(true);
    for (const auto& c : cases)
    {
        CRefPtr<CLaserSource> lasers = Lasers(c.revision);
        std::vector<std::string> chain = ErrorChain([&] { c.call(*lasers); });
        ASSERT_GE(chain.size(), c.chain.size()) << c.chain.front();
        chain.resize(c.chain.size());
        EXPECT_EQ(chain, c.chain);
        EXPECT_EQ(lasers->GetRawIntensity(2), 0u);
    }
}
} // namespace

namespace
{
TEST_F(LaserSourceTest, AScannerThatNeverAnswersEndsTheExchangeWithAnError)
{
    CRefPtr<CLaserSource> lasers = Lasers(0x100);
    m_scanner->InjectFault(CScannerSimulator::EFault::kSilent);
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> chain = ErrorChain([&] { lasers->GetBankCount(); });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    ASSERT_GE(chain.size(), 3u);
    EXPECT_EQ(chain[0], "Error in method GetBankCount()");
    EXPECT_EQ(chain[1], "Error sending command to device");
}
} // namespace
