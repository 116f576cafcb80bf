#include "device/parts/ColorFilter.h"
#include "device/parts/NullColorFilter.h"
#include "device/parts/tests/ScannerPartsFixture.h"

namespace
{
// A monitor whose sending fails while armed, as when the scanner goes away during a command.
class CFailingMonitor : public CDeviceCommandMonitor
{
public:
    void SendCommand(const DeviceCommand& packet, const char* text) override
    {
        if (m_fail)
        {
            throw NewError<CError>(nullptr, "test", __LINE__, "%s", "the scanner went away");
        }
        CDeviceCommandMonitor::SendCommand(packet, text);
    }
    bool m_fail = false;
};

class ColorFilterTest : public CScannerPartsFixture
{
protected:
    void SetUp() override
    {
        CScannerPartsFixture::SetUp();
        m_motors->SetAbsoluteReady(2, true);
        m_wheel = Ready(CRefPtr<CColorFilter>(new CColorFilter()));
    }

    CRefPtr<CColorFilter> m_wheel;
};

TEST_F(ColorFilterTest, MoveToFilterSkipsTheFilterItIsAt)
{
    struct SCase
    {
        const char* name;
        std::function<void()> steps;
        std::size_t filterMoves;
        std::size_t homeSearches;
    };
    const std::vector<SCase> cases = {
        {"the same filter twice",
         [&]
         {
             m_wheel->MoveToFilter(3, 0);
             m_wheel->MoveToFilter(3, 0);
         },
         1, 0},
        {"another move between",
         [&]
         {
             m_wheel->MoveToFilter(3, 0);
             m_wheel->GoRelative(10, 0u);
             m_wheel->MoveToFilter(3, 0);
         },
         2, 0},
        {"the other depth range",
         [&]
         {
             m_wheel->MoveToFilter(3, 0);
             m_wheel->MoveToFilter(3, 1);
         },
         2, 0},
        {"to a filter found from home",
         [&]
         {
             m_wheel->MoveToFilter(1, 0);
             m_wheel->MoveToFilter(2, 0);
         },
         2, 1},
        {"from a filter found from home",
         [&]
         {
             m_wheel->MoveToFilter(2, 0);
             m_wheel->MoveToFilter(1, 0);
         },
         2, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_wheel = Ready(CRefPtr<CColorFilter>(new CColorFilter()));
        m_motors->ClearReceived();
        c.steps();
        EXPECT_EQ(IScannerMotor::kWaitDone, m_wheel->Wait(6000));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::size_t filterMoves = 0;
        for (const DeviceCommand& run : Sent(IScannerMotor::CMD_MOTOR_RUNABS))
        {
            filterMoves += run.U8(11) != 0xFF ? 1 : 0;
        }
        EXPECT_EQ(c.filterMoves, filterMoves);
        EXPECT_EQ(c.homeSearches, Sent(IScannerMotor::CMD_MOTOR_LOCATE).size());
    }
}

TEST_F(ColorFilterTest, AFilterMoveIsRememberedOnlyWhenItWasSent)
{
    CRefPtr<CFailingMonitor> monitor = new CFailingMonitor();
    monitor->SetScanComm(CRefPtr<IScanComm>(m_comm));
    monitor->Initialize();
    m_wheel->SetCommandMonitor(CRefPtr<IDeviceCommandMonitor>(monitor));
    monitor->m_fail = true;
    const std::unique_ptr<CError> error = Raised([&] { m_wheel->MoveToFilter(3, 0); });
    ASSERT_TRUE(error);
    EXPECT_STREQ("CColorFilter is sending a command to the device", error->GetMessage());
    monitor->m_fail = false;
    m_wheel->MoveToFilter(3, 0);
    ASSERT_TRUE(Eventually([&] { return Sent(IScannerMotor::CMD_MOTOR_RUNABS).size() == 1; }, 2000));
}

TEST_F(ColorFilterTest, AnUnknownFilterIsRefusedAfterTheWheelStands)
{
    const std::unique_ptr<CError> error = Raised([&] { m_wheel->MoveToFilter(12, 0); });
    ASSERT_TRUE(error);
    EXPECT_STREQ("Unknown filter requested in CColorFilter::MoveToFilter().", error->GetMessage());
    EXPECT_EQ(nullptr, error->GetInnerError());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(Sent(IScannerMotor::CMD_MOTOR_RUNABS).empty());
}

TEST_F(ColorFilterTest, TheFilterTables)
{
    struct SCase
    {
        std::uint32_t index;
        std::int32_t depthRange;
        std::int32_t position;
        const char* refusal;
    };
    const std::vector<SCase> cases = {
        {3, 0, 3200, ""},
        {3, 1, 10880, ""},
        {0, 1, 7040, ""},
        {7, 0, -9600, ""},
        {11, 0, 0, ""},
        {12, 0, 0, "Invalid filter index (12) passed to CColorFilter::GetFilterDescriptor()"},
        {3, 2, 0, "Invalid depth range (2) passed to CColorFilter::GetFilterDescriptor()"},
    };
    for (const SCase& c : cases)
    {
        const std::unique_ptr<CError> error = Raised(
            [&] { EXPECT_EQ(c.position, m_wheel->GetFilterPosition(c.index, c.depthRange)) << c.index; });
        EXPECT_EQ(std::string(c.refusal), error ? error->GetMessage() : "");
    }
    const SFilterDescriptor* red = m_wheel->GetFilterDescriptor(1);
    EXPECT_EQ(7, red->Name);
    EXPECT_EQ(2, red->Kind);
    EXPECT_DOUBLE_EQ(630.0, red->Centre);
    EXPECT_DOUBLE_EQ(0.887, red->Transmission);
    EXPECT_EQ(12u, m_wheel->GetFilterCount());
    EXPECT_TRUE(m_wheel->IsInstalled());
}

TEST(NullColorFilterTest, EveryFilterOperationSaysThereIsNoWheel)
{
    CRefPtr<CNullColorFilter> wheel = new CNullColorFilter();
    const std::vector<std::function<void()>> calls = {
        [&] { wheel->RefreshSettings(); },
        [&] { wheel->GoRelative(1.0, 1.0); },
        [&] { wheel->GoRelative(1, 0u); },
        [&] { wheel->GoAbsolute(1.0, 1.0); },
        [&] { wheel->GoAbsolute(1, 0u); },
        [&] { wheel->Stop(); },
        [&] { wheel->Locate(); },
        [&] { wheel->GetHomeReference(); },
        [&] { wheel->GetFilterCount(); },
        [&] { wheel->GetFilterDescriptor(0); },
        [&] { wheel->GetFilterPosition(0, 0); },
        [&] { wheel->MoveToFilter(0, 0); },
        [&] { wheel->GoEdgeCheck(); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i)
    {
        const std::unique_ptr<CError> error = Raised(calls[i]);
        ASSERT_TRUE(error) << i;
        EXPECT_STREQ("No color filter is installed for this scanner revision", error->GetMessage());
        EXPECT_EQ(nullptr, error->GetInnerError());
    }
    EXPECT_FALSE(wheel->IsInstalled());
    EXPECT_FALSE(wheel->IsStopRequested());
}
} // namespace
