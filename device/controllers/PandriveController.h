#pragma once

#include "device/IDeviceCommandMonitor.h"
#include "device/controllers/IPandriveController.h"
#include "device/controllers/PartHolder.h"
#include "device/parts/Pandrive.h"
#include "shared/platform/IPlatformInfiniteLock.h"

#include <array>
#include <atomic>
#include <memory>

// The pan drive controller. Moves, queries and the self tests hold the controller's lock; Stop,
// Shutdown and Wait do not, so that a stop from another thread reaches the drive and turns the wait
// it interrupts into a normal return.
class ORVELLE_API CPandriveController : public IPandriveController, public CRefCounted
{
public:
    static constexpr std::int32_t kHomingRuns = 10;
    static constexpr std::int32_t kSelfTestWaitMs = 90000;
    static constexpr std::int32_t kRangeTestWaitMs = 120000;

    CPandriveController(std::uint32_t revision, const CRefPtr<IDeviceCommandMonitor>& monitor);
    ~CPandriveController() override;

    void BasicTest(TestReport& report) override;
    void ExpandedTest(std::int32_t argument, TestReport& report) override;
    void Initialize() override;
    void Shutdown() override;
    void SetCalibration(const CRefPtr<IScannerCalibration>& calibration) override;

    void GoRelative(double degrees, double speed) override;
    void GoRelative(double degrees, std::int32_t speed) override;
    void GoRelative(std::int32_t steps, std::int32_t speed) override;
    void GoAbsolute(double degrees, double speed) override;
    void GoAbsolute(double degrees, std::int32_t speed) override;
    void GoAbsolute(std::int32_t steps, std::int32_t speed) override;
    void Stop() override;
    void Wait(std::int32_t timeoutMs) override;
    std::int32_t ToSteps(double degrees) override;
    std::int32_t ToQuadCounts(double degrees) override;
    double ToDegrees(std::int32_t steps) override;
    double ToDegreesFromQuadCounts(std::int32_t counts) override;
    void PlaySong() override;
    void SetStallDetection(std::int32_t on) override;
    void SetRecalQuadHome(std::int32_t value) override;
    std::int32_t GetPosition() override;
    double GetAngularPosition() override;
    std::int32_t GetQuadPosition() override;
    std::int32_t GetStepsPerRev() override;
    std::int32_t GetQuadCountsPerRev() override;
    std::int32_t GetMaxSpeed() override;
    std::int32_t GetMinSpeed() override;
    std::int32_t GetDefaultSpeed() override;
    double GetMaxSpeedA() override;
    double GetMinSpeedA() override;
    double GetDefaultSpeedA() override;
    std::int32_t GetParkPosition() override;
    void GetRange(float& first, float& second) override;
    std::int32_t IsMoving() override;
    std::int32_t GetHomeReference() override;
    std::int32_t GetIsStalled() override;
    void HomingRepeatabilityTest(std::int32_t argument, TestReport& report) override;
    void RangeOfMotionTest(std::int32_t speed, TestReport& report) override;
    std::uint8_t GetMotorStatusFlag() override;

    // The encoder's travel in motor steps, to compare with the step counter.
    static std::int32_t EncoderTravelInSteps(std::int64_t counts, std::int32_t stepsPerRev,
                                             std::int32_t countsPerRev);
    // The verdicts of the self tests from what they measured.
    static void ReportExtendedTest(std::int32_t steps, std::int32_t expected, TestReport& report);
    static void ReportHoming(const std::array<double, kHomingRuns>& angles, TestReport& report);
    static void ReportRangeOfMotion(double worst, TestReport& report);

private:
    CRefPtr<CPandrive> CheckedPart() const { return m_part.Checked(); }
    // Finds home and checks that the drive got there.
    void FindHome();

    CPartHolder<CPandrive> m_part;
    CRefPtr<IDeviceCommandMonitor> m_monitor;
    std::uint32_t m_revision = 0;
    std::unique_ptr<IPlatformInfiniteLock> m_lock;
    std::atomic<bool> m_stopRequested{false};
};
