#include "device/parts/ColorFilter.h"
#include "device/parts/ColorFilterFactory.h"
#include "device/parts/NullColorFilter.h"
#include "device/parts/PanDriveFactory.h"
#include "device/parts/PicTurntable.h"
#include "device/parts/TurntableFactory.h"
#include "device/parts/TurntableM.h"
#include "device/parts/tests/ScannerPartsFixture.h"

namespace
{
template <class T, class Part> bool Is(const CRefPtr<Part>& part)
{
    return dynamic_cast<T*>(part.Get()) != nullptr;
}

std::string Kind(const CRefPtr<CTurntable>& part)
{
    return Is<CTurntableM>(part) ? "M" : Is<CPicTurntable>(part) ? "Pic" : "first";
}

TEST(PartFactoriesTest, TheRevisionChoosesTheClass)
{
    struct SCase
    {
        std::uint32_t revision;
        const char* turntable;
        bool colorFilter;
    };
    const std::vector<SCase> cases = {
        {0, "first", false}, {1, "Pic", false},   {0x100, "Pic", false}, {0x101, "Pic", false},
        {0x102, "M", false}, {0x104, "M", false}, {0x200, "M", false},   {0x2FF, "M", false},
        {0x300, "M", true},  {0xFFFF, "M", true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.revision);
        const CRefPtr<CTurntable> turntable = TurntableFactory::CreatePart(c.revision);
        EXPECT_EQ(c.turntable, Kind(turntable));
        EXPECT_EQ(1, turntable->GetRefCount());
        EXPECT_EQ(IScannerMotor::kTurnTable1, turntable->GetMotorId());
        const CRefPtr<IColorFilter> filter = ColorFilterFactory::CreatePart(c.revision);
        EXPECT_EQ(c.colorFilter, Is<CColorFilter>(filter));
        EXPECT_EQ(!c.colorFilter, Is<CNullColorFilter>(filter));
        EXPECT_EQ(c.colorFilter ? IScannerMotor::kColorWheel : IScannerMotor::kOtherDevice,
                  filter->GetMotorId());
        EXPECT_EQ(IScannerMotor::kLaserTower, PanDriveFactory::CreatePart(c.revision)->GetMotorId());
    }
}

TEST(PartFactoriesTest, ThePartBaseRefusesWhatAPartDoesNotDo)
{
    CScopedTestRegistry registry;
    const std::vector<CRefPtr<IScannerMotor>> motors = {TurntableFactory::CreatePart(0),
                                                        PanDriveFactory::CreatePart(0),
                                                        ColorFilterFactory::CreatePart(0x300)};
    for (const CRefPtr<IScannerMotor>& motor : motors)
    {
        const std::unique_ptr<CError> shutdown = Raised([&] { motor->Shutdown(); });
        ASSERT_TRUE(shutdown);
        EXPECT_STREQ("Invalid call IScannerPart::Shutdown()", shutdown->GetMessage());
        EXPECT_EQ(0u, motor->GetReservedValue());
        // Without a monitor nothing reaches a scanner.
        const std::unique_ptr<CError> move = Raised([&] { motor->GoRelative(10, 0u); });
        ASSERT_TRUE(move);
        EXPECT_STREQ("NULL pointer in VALIDATE_POINTER_VX", move->GetRootCause()->GetMessage());
    }
}

class PartMonitorTest : public CScannerPartsFixture
{
};

TEST_F(PartMonitorTest, AnEmptyMonitorIsRefusedAndTheOneHeldIsKept)
{
    CRefPtr<CPandrive> pandrive = Ready(PanDriveFactory::CreatePart(0));
    const std::unique_ptr<CError> error = Raised([&] { pandrive->SetCommandMonitor(nullptr); });
    ASSERT_TRUE(error);
    EXPECT_STREQ("Error in method SetCommandMonitor()", error->GetMessage());
    EXPECT_STREQ("NULL pointer in VALIDATE_POINTER_VX", error->GetRootCause()->GetMessage());
    EXPECT_NO_THROW(pandrive->GetPosition());
}
} // namespace
