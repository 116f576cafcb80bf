#include "device/controllers/TurntableController.h"

#include "device/TestReport.h"
#include "device/controllers/MotionSupport.h"
#include "device/controllers/PartControllerSupport.h"
#include "device/parts/PartGuard.h"
#include "device/parts/TurntableFactory.h"
#include "shared/system/LocalLock.h"

namespace
{
constexpr const char* kFile = "TurntableController";
constexpr std::int32_t kStepsPerDegree = 2160;
} // namespace

CTurntableController::CTurntableController(std::uint32_t revision,
                                           const CRefPtr<IDeviceCommandMonitor>& monitor)
    : m_monitor(monitor), m_revision(revision), m_lock(PartControllerSupport::CreateControllerLock())
{
}

CTurntableController::~CTurntableController() = default;

void CTurntableController::BasicTest(TestReport&)
{
}

void CTurntableController::ExpandedTest(std::int32_t, TestReport& report)
{
    Guarded(kFile, __LINE__, "Error in method ExpandedTest()",
            [&]
            {
                CLocalLock lock(Lock());
                MotionSupport::RunSweepTest(
                    {[&](std::int32_t steps, std::int32_t speed) { GoAbsolute(steps, speed); },
                     [&] { return Wait(kSelfTestWaitMs) == IScannerMotor::kWaitDone; },
                     "Turntable has passed extended test.", "Turntable has failed extended test!"},
                    report);
            });
}

void CTurntableController::Initialize()
{
    throw NewError(nullptr, kFile, __LINE__, "CTurntableController::Initialize() is not supported.");
}

void CTurntableController::Shutdown()
{
    Guarded(kFile, __LINE__, "Error in method Shutdown()",
            [&]
            {
                if (CRefPtr<CTurntable> part = Part())
                {
                    part->Stop();
                }
            });
}

void CTurntableController::SetCalibration(const CRefPtr<IScannerCalibration>& calibration)
{
    Guarded(kFile, __LINE__, "Error in method SetCalibration()",
            [&]
            {
                CLocalLock lock(Lock());
                PartControllerSupport::CheckCalibration(calibration, IScannerCalibration::kTurntable);
            });
}

void CTurntableController::Initialize(std::uint8_t motorId)
{
    Guarded(kFile, __LINE__, "Error in method Initialize()",
            [&]
            {
                CLocalLock lock(Lock());
                m_part.Set(nullptr);
                CRefPtr<CTurntable> part =
                    PartControllerSupport::AttachPart(TurntableFactory::CreatePart(m_revision), m_monitor);
                part->SetMotorId(motorId);
                m_part.Set(part);
            });
}

void CTurntableController::GoRelative(double degrees, double speed)
{
    Guarded(kFile, __LINE__, "Error in method GoRelative(degrees)",
            [&]
            {
                CLocalLock lock(Lock());
                CheckedPart()->GoRelative(degrees, speed);
            });
}

void CTurntableController::GoRelative(double degrees, std::int32_t speed)
{
    Guarded(kFile, __LINE__, "Error in method GoRelative()",
            [&]
            {
                CLocalLock lock(Lock());
                GoRelative(ToSteps(static_cast<float>(degrees)), speed);
            });
}

void CTurntableController::GoRelative(std::int32_t steps, std::int32_t speed)
{
    Guarded(kFile, __LINE__, "Error in method GoRelative()",
            [&]
            {
                CLocalLock lock(Lock());
                CheckedPart()->GoRelative(steps, static_cast<std::uint32_t>(speed));
            });
}

void CTurntableController::GoAbsolute(double degrees, double speed)
{
    Guarded(kFile, __LINE__, "Error in method GoAbsolute(degrees)",
            [&]
            {
                CLocalLock lock(Lock());
                CheckedPart()->GoAbsolute(degrees, speed);
            });
}

void CTurntableController::GoAbsolute(std::int32_t steps, std::int32_t speed)
{
    Guarded(kFile, __LINE__, "Error in method GoAbsolute()",
            [&]
            {
                CLocalLock lock(Lock());
                StartAbsoluteMove(m_part, nullptr, steps, speed);
            });
}

std::int32_t CTurntableController::Wait(std::int32_t timeoutMs)
{
    return Guarded(kFile, __LINE__, "Error in method Wait()",
                   [&]() -> std::int32_t
                   {
                       CRefPtr<CTurntable> part = Part();
                       return part ? part->Wait(MotionSupport::PartTimeout(timeoutMs))
                                   : IScannerMotor::kWaitDone;
                   });
}

void CTurntableController::Stop()
{
    Guarded(kFile, __LINE__, "Error in method Stop()", [&] { CheckedPart()->Stop(); });
}

std::int32_t CTurntableController::StepsAt(float degrees, std::int32_t stepsPerDegree)
{
    return MotionSupport::Truncated(static_cast<double>(degrees) * stepsPerDegree, kFile, __LINE__);
}

std::int32_t CTurntableController::ToSteps(float degrees)
{
    return StepsAt(degrees, kStepsPerDegree);
}

std::int32_t CTurntableController::GetPosition()
{
    return Guarded(kFile, __LINE__, "Error in method GetPosition()",
                   [&]
                   {
                       CLocalLock lock(Lock());
                       return CheckedPart()->GetPosition();
                   });
}

double CTurntableController::GetPositionDegrees(std::int32_t steps)
{
    return Guarded(kFile, __LINE__, "Error in method GetPositionDegrees()",
                   [&] { return MotionSupport::PerTurn(steps * 360.0, GetStepsPerRev(), kFile, __LINE__); });
}

std::int32_t CTurntableController::GetStepsPerRev()
{
    return Guarded(kFile, __LINE__, "Error in method GetStepsPerRev()",
                   [&] { return static_cast<std::int32_t>(CheckedPart()->GetStepsPerRev()); });
}

std::int32_t CTurntableController::GetMinSpeed()
{
    return Guarded(kFile, __LINE__, "Error in method GetMinSpeed()",
                   [&] { return static_cast<std::int32_t>(CheckedPart()->GetMinSpeed()); });
}

std::int32_t CTurntableController::GetMaxSpeed()
{
    return Guarded(kFile, __LINE__, "Error in method GetMaxSpeed()",
                   [&] { return static_cast<std::int32_t>(CheckedPart()->GetMaxSpeed()); });
}

std::int32_t CTurntableController::GetDefaultSpeed()
{
    return Guarded(kFile, __LINE__, "Error in method GetDefaultSpeed()",
                   [&] { return static_cast<std::int32_t>(CheckedPart()->GetDefaultSpeed()); });
}

std::int32_t CTurntableController::GetParkPosition()
{
    return Guarded(kFile, __LINE__, "Error in method GetParkPosition()",
                   [&] { return CheckedPart()->GetParkPosition(); });
}

std::int32_t CTurntableController::IsMoving()
{
    return Guarded(kFile, __LINE__, "Error in method IsMoving()",
                   [&]
                   {
                       CLocalLock lock(Lock());
                       return CheckedPart()->IsMoving() ? 1 : 0;
                   });
}

std::int32_t CTurntableController::SupportsDynamicStopping()
{
    return 1;
}

std::int32_t CTurntableController::IsTurntableConnected()
{
    return Guarded(kFile, __LINE__, "Error in method IsTurntableConnected()",
                   [&]
                   {
                       CLocalLock lock(Lock());
                       return CheckedPart()->IsTurntableConnected() ? 1 : 0;
                   });
}

void CTurntableController::PlaySong()
{
    CLocalLock lock(Lock());
    CheckedPart()->PlaySong();
}

void CTurntableController::SetPosition(std::int32_t steps)
{
    Guarded(kFile, __LINE__, "Error in method SetPosition()",
            [&]
            {
                CLocalLock lock(Lock());
                CheckedPart()->SetPosition(steps);
            });
}
