#pragma once

#include "device/IDeviceCommandMonitor.h"
#include "device/controllers/ITurntableController.h"
#include "device/controllers/PartHolder.h"
#include "device/parts/Turntable.h"
#include "shared/platform/IPlatformInfiniteLock.h"

#include <memory>

// The turntable controller of the scanners whose turntable counts 2160 steps a degree. Moves,
// queries and the self test hold the controller's lock; Wait, Stop, Shutdown and the static values
// do not, so that a stop from another thread reaches a moving turntable.
class ORVELLE_API CTurntableController : public ITurntableController, public CRefCounted
{
public:
    // How long the self test waits for each of its moves.
    static constexpr std::int32_t kSelfTestWaitMs = 90000;

    CTurntableController(std::uint32_t revision, const CRefPtr<IDeviceCommandMonitor>& monitor);
    ~CTurntableController() override;

    void BasicTest(TestReport& report) override;
    void ExpandedTest(std::int32_t argument, TestReport& report) override;
    void Initialize() override;
    void Shutdown() override;
    void SetCalibration(const CRefPtr<IScannerCalibration>& calibration) override;

    void Initialize(std::uint8_t motorId) override;
    void GoRelative(double degrees, double speed) override;
    void GoRelative(double degrees, std::int32_t speed) override;
    void GoRelative(std::int32_t steps, std::int32_t speed) override;
    void GoAbsolute(double degrees, double speed) override;
    void GoAbsolute(std::int32_t steps, std::int32_t speed) override;
    std::int32_t Wait(std::int32_t timeoutMs) override;
    void Stop() override;
    std::int32_t ToSteps(float degrees) override;
    std::int32_t GetPosition() override;
    double GetPositionDegrees(std::int32_t steps) override;
    std::int32_t GetStepsPerRev() override;
    std::int32_t GetMinSpeed() override;
    std::int32_t GetMaxSpeed() override;
    std::int32_t GetDefaultSpeed() override;
    std::int32_t GetParkPosition() override;
    std::int32_t IsMoving() override;
    std::int32_t SupportsDynamicStopping() override;
    std::int32_t IsTurntableConnected() override;
    void PlaySong() override;
    void SetPosition(std::int32_t steps) override;

protected:
    // Degrees to steps at the class's rate, truncated toward zero; an angle whose step count does
    // not fit is refused.
    static std::int32_t StepsAt(float degrees, std::int32_t stepsPerDegree);
    // The part as it is now (empty before Initialize), and the same or the null-pointer error.
    CRefPtr<CTurntable> Part() const { return m_part.Get(); }
    CRefPtr<CTurntable> CheckedPart() const { return m_part.Checked(); }
    IPlatformInfiniteLock* Lock() const { return m_lock.get(); }

private:
    CPartHolder<CTurntable> m_part;
    CRefPtr<IDeviceCommandMonitor> m_monitor;
    std::uint32_t m_revision = 0;
    std::unique_ptr<IPlatformInfiniteLock> m_lock;
};
