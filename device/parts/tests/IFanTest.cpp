#include "device/parts/FanFactory.h"
#include "device/parts/tests/PartSimulatorFixture.h"

#include <functional>

namespace
{
class FanTest : public CPartSimulatorFixture
{
};

struct SFanCase
{
    const char* name;
    std::function<void(IFan&)> call;
    std::uint16_t drive;
    std::uint16_t threshold;
};

TEST_F(FanTest, EveryOperationSendsTheDriveAndThresholdOfTheFanCommand)
{
    const SFanCase cases[] = {
        {"Spin(0)", [](IFan& fan) { fan.Spin(0); }, 50, 0},
        {"Spin(5)", [](IFan& fan) { fan.Spin(5); }, 50, 0},
        {"Spin(33)", [](IFan& fan) { fan.Spin(33); }, 165, 0},
        {"Spin(150)", [](IFan& fan) { fan.Spin(150); }, 500, 0},
        {"Stop", [](IFan& fan) { fan.Stop(); }, 0, 0},
        {"AutoManage(true, 92)", [](IFan& fan) { fan.AutoManage(true, 92.0); }, 0, 3064},
        {"AutoManage(false, 92)", [](IFan& fan) { fan.AutoManage(false, 92.0); }, 0, 0},
    };
    CRefPtr<IFan> fan = Attached(FanFactory::CreatePart(0x300));
    std::size_t count = 0;
    for (const SFanCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.call(*fan);
        const std::vector<DeviceCommand> sent = Sent(IFan::kCmdFan, ++count);
        ASSERT_EQ(sent.size(), count);
        std::vector<std::uint8_t> expected(56, 0);
        expected[0] = static_cast<std::uint8_t>(c.drive);
        expected[1] = static_cast<std::uint8_t>(c.drive >> 8);
        expected[4] = static_cast<std::uint8_t>(c.threshold);
        expected[5] = static_cast<std::uint8_t>(c.threshold >> 8);
        EXPECT_EQ(Params(sent.back(), 56), expected);
        EXPECT_EQ(sent.back().U16(0), DeviceCommand::kMagic);
        EXPECT_EQ(sent.back().U16(6), 64);
    }
    EXPECT_EQ(m_lights->FanThreshold(), 0);
}

TEST_F(FanTest, WithoutMonitorOrScannerEveryOperationFailsInItsOwnMessage)
{
    CRefPtr<IFan> loose = FanFactory::CreatePart(0);
    EXPECT_EQ(ErrorChain([&] { loose->Spin(50); }),
              (std::vector<std::string>{"Error in method Spin()", "NULL pointer in VALIDATE_POINTER_VX"}));
    EXPECT_EQ(ErrorChain([&] { loose->Stop(); }).front(), "Error in method Stop()");
    EXPECT_EQ(ErrorChain([&] { loose->AutoManage(true, 80.0); }).front(), "Error in method Spin()");
    EXPECT_EQ(ErrorChain([&] { loose->Shutdown(); }).front(), "Invalid call IScannerPart::Shutdown()");

    CRefPtr<IFan> fan = Attached(FanFactory::CreatePart(0));
    m_scanner->InjectFault(CScannerSimulator::EFault::kStallCommandPipe);
    const std::vector<std::string> chain = ErrorChain([&] { fan->Spin(50); });
    ASSERT_GE(chain.size(), 2u);
    EXPECT_EQ(chain[0], "Error in method Spin()");
    EXPECT_EQ(chain[1], "IFan is sending a command to the device");
}
} // namespace
