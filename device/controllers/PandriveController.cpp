#include "device/controllers/PandriveController.h"

#include "device/TestReport.h"
#include "device/controllers/LockedGuard.h"
#include "device/controllers/MotionSupport.h"
#include "device/controllers/PartControllerSupport.h"
#include "device/parts/PanDriveFactory.h"
#include "device/parts/PartGuard.h"
#include "shared/system/LocalLock.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kFile = "PandriveController";
constexpr std::int32_t kExtendedStride = 180000;
constexpr std::int32_t kExtendedMoves = 5;
constexpr float kExtendedLimitPercent = 3.0f;
constexpr std::int32_t kHomingSwing = 100000;
constexpr double kHomingStdLimit = 0.05;
constexpr float kHomingMaxLimit = 0.08f;
constexpr double kRangeLimitDegrees = 2.5;

const MotionSupport::SWaitTexts kWaitTexts = {
    "Pandrive motion timed out.",
    "Pandrive stall detected.",
    "Pandrive failed to find home position.",
    "Scanner pandrive wait aborted (Probably the scanner was unplugged.).",
    "Unspecified pandrive error.",
};
} // namespace

CPandriveController::CPandriveController(std::uint32_t revision,
                                         const CRefPtr<IDeviceCommandMonitor>& monitor)
    : m_monitor(monitor), m_revision(revision), m_lock(PartControllerSupport::CreateControllerLock())
{
}

CPandriveController::~CPandriveController() = default;

void CPandriveController::BasicTest(TestReport&)
{
}

void CPandriveController::ExpandedTest(std::int32_t, TestReport& report)
{
    Guarded(kFile, __LINE__, "Error in method ExpandedTest()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                GoAbsolute(0, GetMaxSpeed());
                Wait(kSelfTestWaitMs);
                const std::int32_t q0 = GetQuadPosition();
                for (std::int32_t i = 1; i <= kExtendedMoves; ++i)
                {
                    GoAbsolute(i * kExtendedStride, GetDefaultSpeed());
                    Wait(kSelfTestWaitMs);
                }
                const std::int32_t steps = GetPosition();
                const std::int32_t expected = EncoderTravelInSteps(std::int64_t{GetQuadPosition()} - q0,
                                                                   GetStepsPerRev(), GetQuadCountsPerRev());
                GoAbsolute(0, GetMaxSpeed());
                Wait(kSelfTestWaitMs);
                ReportExtendedTest(steps, expected, report);
            });
}

std::int32_t CPandriveController::EncoderTravelInSteps(std::int64_t counts, std::int32_t stepsPerRev,
                                                       std::int32_t countsPerRev)
{
    return MotionSupport::Truncated(
        MotionSupport::PerTurn(static_cast<double>(counts) * stepsPerRev, countsPerRev, kFile, __LINE__),
        kFile, __LINE__);
}

void CPandriveController::ReportExtendedTest(std::int32_t steps, std::int32_t expected, TestReport& report)
{
    const float error = std::fabs(static_cast<float>(steps - expected) / static_cast<float>(steps)) * 100.0f;
    report.SetUnits("% error");
    const bool passed = error < kExtendedLimitPercent;
    report.SetPassed(passed);
    report.SetResult(passed ? "Pandrive has passed extended test." : "Pandrive has failed extended test!");
    report.SetValue(error);
}

void CPandriveController::Initialize()
{
    Guarded(kFile, __LINE__, "Error in method Initialize()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                m_part.Set(nullptr);
                m_part.Set(
                    PartControllerSupport::AttachPart(PanDriveFactory::CreatePart(m_revision), m_monitor));
            });
}

void CPandriveController::Shutdown()
{
    Guarded(kFile, __LINE__, "Error in method Shutdown()",
            [&]
            {
                if (CRefPtr<CPandrive> part = m_part.Get())
                {
                    m_stopRequested = true;
                    part->Stop();
                }
            });
}

void CPandriveController::SetCalibration(const CRefPtr<IScannerCalibration>& calibration)
{
    Guarded(kFile, __LINE__, "Error in method SetCalibration()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                PartControllerSupport::CheckCalibration(calibration, IScannerCalibration::kPanDrive);
            });
}

void CPandriveController::GoRelative(double degrees, double speed)
{
    Guarded(kFile, __LINE__, "Error in method GoRelative(degrees)",
            [&]
            {
                CLocalLock lock(m_lock.get());
                m_stopRequested = false;
                CheckedPart()->GoRelative(degrees, speed);
            });
}

void CPandriveController::GoRelative(double degrees, std::int32_t speed)
{
    Guarded(kFile, __LINE__, "Error in method GoRelative()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                GoRelative(degrees, ToDegrees(speed));
            });
}

void CPandriveController::GoRelative(std::int32_t steps, std::int32_t speed)
{
    Guarded(kFile, __LINE__, "Error in method GoRelative()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                m_stopRequested = false;
                CheckedPart()->GoRelative(steps, static_cast<std::uint32_t>(speed));
            });
}

void CPandriveController::GoAbsolute(double degrees, double speed)
{
    Guarded(kFile, __LINE__, "Error in method GoAbsolute(degrees)",
            [&]
            {
                CLocalLock lock(m_lock.get());
                m_stopRequested = false;
                CRefPtr<CPandrive> part = CheckedPart();
                if (!m_stopRequested)
                {
                    part->GoAbsolute(degrees, speed);
                }
            });
}

void CPandriveController::GoAbsolute(double degrees, std::int32_t speed)
{
    Guarded(kFile, __LINE__, "Error in method GoAbsolute()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                GoAbsolute(degrees, ToDegrees(speed));
            });
}

void CPandriveController::GoAbsolute(std::int32_t steps, std::int32_t speed)
{
    Guarded(kFile, __LINE__, "Error in method GoAbsolute()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                StartAbsoluteMove(m_part, &m_stopRequested, steps, speed);
            });
}

void CPandriveController::Stop()
{
    Guarded(kFile, __LINE__, "Error in method Stop()",
            [&]
            {
                m_stopRequested = true;
                CheckedPart()->Stop();
            });
}

void CPandriveController::Wait(std::int32_t timeoutMs)
{
    CRefPtr<CPandrive> part;
    const std::int32_t result = Guarded(kFile, __LINE__, "Error in CPandriveController::Wait()",
                                        [&]
                                        {
                                            part = CheckedPart();
                                            return part->Wait(MotionSupport::PartTimeout(timeoutMs));
                                        });
    // A motion ended by a stop request ends the wait normally, whatever the drive reported.
    if (m_stopRequested)
    {
        return;
    }
    MotionSupport::CheckWaitResult(result, part->GetStallDetection() != 0, kWaitTexts, kFile, __LINE__);
}

std::int32_t CPandriveController::ToSteps(double degrees)
{
    return Guarded(kFile, __LINE__, "Error in method ToSteps()",
                   [&]
                   {
                       CLocalLock lock(m_lock.get());
                       return MotionSupport::Truncated(GetStepsPerRev() / 360.0 * degrees, kFile, __LINE__);
                   });
}

std::int32_t CPandriveController::ToQuadCounts(double degrees)
{
    return Guarded(
        kFile, __LINE__, "Error in method ToQuadCounts()",
        [&] { return MotionSupport::Truncated(GetQuadCountsPerRev() * degrees / 360.0, kFile, __LINE__); });
}

double CPandriveController::ToDegrees(std::int32_t steps)
{
    return Guarded(kFile, __LINE__, "Error in method ToDegrees()",
                   [&] { return MotionSupport::PerTurn(steps * 360.0, GetStepsPerRev(), kFile, __LINE__); });
}

double CPandriveController::ToDegreesFromQuadCounts(std::int32_t counts)
{
    return Guarded(
        kFile, __LINE__, "Error in method ToDegreesFromQuadCounts()",
        [&] { return MotionSupport::PerTurn(counts * 360.0, GetQuadCountsPerRev(), kFile, __LINE__); });
}

void CPandriveController::PlaySong()
{
    CLocalLock lock(m_lock.get());
    m_stopRequested = false;
    CheckedPart()->PlaySong();
}

void CPandriveController::SetStallDetection(std::int32_t on)
{
    Guarded(kFile, __LINE__, "Error in method SetStallDetection()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                CheckedPart()->SetStallDetection(on != 0 ? 1u : 0u);
            });
}

void CPandriveController::SetRecalQuadHome(std::int32_t value)
{
    Guarded(kFile, __LINE__, "Error in method SetRecalQuadHome()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                CheckedPart()->SetRecalQuadHome(static_cast<std::uint32_t>(value));
            });
}

std::int32_t CPandriveController::GetPosition()
{
    return LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method GetPosition()",
                         [&]() -> std::int32_t { return CheckedPart()->GetPosition(); });
}

double CPandriveController::GetAngularPosition()
{
    return LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method GetAngularPosition()",
                         [&]() -> double { return ToDegreesFromQuadCounts(GetQuadPosition()); });
}

std::int32_t CPandriveController::GetQuadPosition()
{
    return LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method GetPosition()",
                         [&]() -> std::int32_t { return CheckedPart()->GetQuadratureCount(); });
}

std::int32_t CPandriveController::GetStepsPerRev()
{
    return LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method GetStepsPerRev()",
                         [&]() -> std::int32_t
                         { return static_cast<std::int32_t>(CheckedPart()->GetStepsPerRev()); });
}

std::int32_t CPandriveController::GetQuadCountsPerRev()
{
    return LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method GetQuadCountsPerRev()",
                         [&]() -> std::int32_t
                         { return static_cast<std::int32_t>(CheckedPart()->GetQuadCountsPerRev()); });
}

std::int32_t CPandriveController::GetMaxSpeed()
{
    return LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method GetMaxSpeed()",
                         [&]() -> std::int32_t
                         { return static_cast<std::int32_t>(CheckedPart()->GetMaxSpeed()); });
}

std::int32_t CPandriveController::GetMinSpeed()
{
    return LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method GetMinSpeed()",
                         [&]() -> std::int32_t
                         { return static_cast<std::int32_t>(CheckedPart()->GetMinSpeed()); });
}

std::int32_t CPandriveController::GetDefaultSpeed()
{
    return LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method GetDefaultSpeed()",
                         [&]() -> std::int32_t
                         { return static_cast<std::int32_t>(CheckedPart()->GetDefaultSpeed()); });
}

double CPandriveController::GetMaxSpeedA()
{
    return LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in GetMaxSpeedA()",
                         [&]() -> double { return CheckedPart()->GetMaxSpeedA(); });
}

double CPandriveController::GetMinSpeedA()
{
    return LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in GetMinSpeedA()",
                         [&]() -> double { return CheckedPart()->GetMinSpeedA(); });
}

double CPandriveController::GetDefaultSpeedA()
{
    return LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in GetDefaultSpeedA()",
                         [&]() -> double { return CheckedPart()->GetDefaultSpeedA(); });
}

std::int32_t CPandriveController::GetParkPosition()
{
    return LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method GetParkPosition()",
                         [&]() -> std::int32_t { return CheckedPart()->GetParkPosition(); });
}

std::int32_t CPandriveController::IsMoving()
{
    return LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method IsMoving()",
                         [&]() -> std::int32_t { return CheckedPart()->IsMoving() ? 1 : 0; });
}

std::int32_t CPandriveController::GetHomeReference()
{
    return LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method GetHomeReference()",
                         [&]() -> std::int32_t { return CheckedPart()->GetHomeReference(); });
}

std::int32_t CPandriveController::GetIsStalled()
{
    return LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method GetIsStalled()",
                         [&]() -> std::int32_t { return CheckedPart()->IsStalled() ? 1 : 0; });
}

void CPandriveController::GetRange(float& first, float& second)
{
    CLocalLock lock(m_lock.get());
    CRefPtr<CPandrive> part = CheckedPart();
    first = static_cast<float>(part->GetMinPositionA());
    second = static_cast<float>(part->GetMaxPositionA());
}

std::uint8_t CPandriveController::GetMotorStatusFlag()
{
    CLocalLock lock(m_lock.get());
    CRefPtr<CPandrive> part = CheckedPart();
    part->RefreshSettings();
    return part->GetHomeFlag() ? 1 : 0;
}

void CPandriveController::FindHome()
{
    CRefPtr<CPandrive> part = CheckedPart();
    part->Locate();
    static_cast<void>(part->ValidateLocate());
}

void CPandriveController::HomingRepeatabilityTest(std::int32_t, TestReport& report)
{
    Guarded(kFile, __LINE__, "Error in CPandriveController::HomingRepeatabilityTest()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                FindHome();
                const std::int32_t speed = GetMaxSpeed();
                std::array<double, kHomingRuns> angles{};
                for (double& angle : angles)
                {
                    // Each swing is waited for, so that one the drive does not finish fails the test.
                    GoAbsolute(kHomingSwing, speed);
                    Wait(kSelfTestWaitMs);
                    GoAbsolute(-kHomingSwing, speed);
                    Wait(kSelfTestWaitMs);
                    FindHome();
                    angle = GetAngularPosition();
                }
                ReportHoming(angles, report);
            });
}

void CPandriveController::ReportHoming(const std::array<double, kHomingRuns>& angles, TestReport& report)
{
    double sum = 0.0;
    for (const double angle : angles)
    {
        sum += angle;
    }
    const double mean = sum / kHomingRuns;
    float maximum = 0.0f;
    double squares = 0.0;
    for (const double angle : angles)
    {
        const float deviation = static_cast<float>(std::fabs(mean - angle));
        maximum = std::max(maximum, deviation);
        squares += static_cast<double>(deviation) * deviation;
    }
    const double deviation = std::sqrt(squares / (kHomingRuns - 1));
    report.SetUnits("deg max error");
    if (deviation < kHomingStdLimit && maximum < kHomingMaxLimit)
    {
        report.SetPassed(true);
        report.SetValue(maximum);
        report.SetResult(
            FormatText("Pandrive passed homing repeatability test. Std dev = %5.3fdeg , Max dev = "
                       "%5.3f deg.",
                       deviation, static_cast<double>(maximum))
                .c_str());
        return;
    }
    report.SetPassed(false);
    report.SetValue(kHomingMaxLimit);
    report.SetResult(
        FormatText("Pandrive failed homing repeatability test. Std dev = %5.3f, Max dev = %5.3f.", deviation,
                   static_cast<double>(maximum))
            .c_str());
}

void CPandriveController::RangeOfMotionTest(std::int32_t speed, TestReport& report)
{
    Guarded(kFile, __LINE__, "Error in CPandriveController::RangeOfMotionTest()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                const double rate = ToDegrees(speed != 0 ? speed : GetDefaultSpeed());
                float first = 0.0f;
                float second = 0.0f;
                GetRange(first, second);
                GoAbsolute(0.0, rate);
                Wait(kRangeTestWaitMs);
                const double p0 = GetAngularPosition();
                GoAbsolute(static_cast<double>(second), rate);
                Wait(kRangeTestWaitMs);
                const double e2 = std::fabs(GetAngularPosition() - p0 - second);
                GoAbsolute(static_cast<double>(first), rate);
                Wait(kRangeTestWaitMs);
                const double e1 = std::fabs(GetAngularPosition() - p0 - first);
                GoAbsolute(0, GetMaxSpeed());
                Wait(kRangeTestWaitMs);
                ReportRangeOfMotion(std::max(e2, e1), report);
            });
}

void CPandriveController::ReportRangeOfMotion(double worst, TestReport& report)
{
    report.SetUnits("deg error");
    report.SetValue(static_cast<float>(worst));
    const bool passed = worst <= kRangeLimitDegrees;
    report.SetPassed(passed);
    report.SetResult(passed ? "Pandrive passed range-of-motion test."
                            : "Pandrive failed range-of-motion test!");
}
