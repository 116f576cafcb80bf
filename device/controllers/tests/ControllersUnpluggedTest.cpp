#include "device/controllers/ColorFilterController.h"
#include "device/controllers/DiffuseSourceController.h"
#include "device/controllers/PandriveController.h"
#include "device/controllers/TurntableController.h"
#include "device/controllers/tests/ControllerTestSupport.h"
#include "device/parts/tests/ScannerPartsFixture.h"
#include "device/simulator/SimulatedLights.h"

namespace
{
using Clock = std::chrono::steady_clock;

// Controllers whose scanner goes away: every operation ends, with a clear error or quietly.
class ControllersUnpluggedTest : public CScannerPartsFixture
{
protected:
    CRefPtr<IDeviceCommandMonitor> Monitor() const { return CRefPtr<IDeviceCommandMonitor>(m_monitor); }
};

TEST_F(ControllersUnpluggedTest, EveryOperationEndsWhenTheScannerIsGone)
{
    CSimulatedLights lights(*m_scanner);
    CRefPtr<CTurntableController> turntable(new CTurntableController(0, Monitor()));
    CRefPtr<CPandriveController> pandrive(new CPandriveController(0x200, Monitor()));
    CRefPtr<CColorFilterController> wheel(new CColorFilterController(0x300, Monitor()));
    CRefPtr<CDiffuseSourceController> lightsController(new CDiffuseSourceController(0x200, Monitor()));
    turntable->Initialize(IScannerMotor::kTurnTable1);
    pandrive->Initialize();
    wheel->Initialize();
    lightsController->Initialize();
    m_backend->Unplug(m_handle);

    struct SCase
    {
        const char* name;
        std::function<void()> call;
        bool fails;
    };
    const std::vector<SCase> cases = {
        {"turntable move", [&] { turntable->GoRelative(10.0, 0); }, true},
        {"turntable wait", [&] { turntable->Wait(-1); }, true},
        {"turntable position", [&] { turntable->GetPosition(); }, true},
        {"turntable shutdown", [&] { turntable->Shutdown(); }, true},
        {"pan drive move", [&] { pandrive->GoAbsolute(100, 0); }, true},
        {"pan drive wait", [&] { pandrive->Wait(-1); }, true},
        {"pan drive stop", [&] { pandrive->Stop(); }, true},
        {"wheel filter", [&] { wheel->MoveToFilter(7, true); }, true},
        {"wheel wait", [&] { wheel->Wait(-1); }, true},
        {"lights on", [&] { lightsController->SetNormalizedIntensity(1.0f); }, true},
        {"lights reading", [&] { lightsController->GetReading1(); }, true},
        {"lights off", [&] { lightsController->Shutdown(); }, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Clock::time_point start = Clock::now();
        const std::unique_ptr<CError> error = Raised(c.call);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
        EXPECT_EQ(c.fails, error != nullptr);
        if (error)
        {
            EXPECT_STRNE("", error->GetRootCause()->GetMessage());
        }
    }
}
} // namespace
