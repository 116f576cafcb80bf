#include "device/controllers/ColorFilterController.h"

#include "device/TestReport.h"
#include "device/controllers/LockedGuard.h"
#include "device/controllers/MotionSupport.h"
#include "device/controllers/PartControllerSupport.h"
#include "device/parts/ColorFilterFactory.h"

namespace
{
constexpr const char* kFile = "ColorFilterController";
// The wheel's filter positions do not depend on the depth range for the moves this controller makes.
constexpr std::int32_t kDepthRange = 0;

const MotionSupport::SWaitTexts kWaitTexts = {
    "ColorFilter motion timed out.",
    "ColorFilter stall detected.",
    "ColorFilter failed to find home position.",
    "Scanner ColorFilter wait aborted (Probably the scanner was unplugged.).",
    "Unspecified ColorFilter error.",
};
} // namespace

CColorFilterController::CColorFilterController(std::uint32_t revision,
                                               const CRefPtr<IDeviceCommandMonitor>& monitor)
    : m_monitor(monitor), m_revision(revision), m_lock(PartControllerSupport::CreateControllerLock())
{
}

CColorFilterController::~CColorFilterController() = default;

void CColorFilterController::BasicTest(TestReport&)
{
}

void CColorFilterController::ExpandedTest(std::int32_t, TestReport& report)
{
    LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method ExpandedTest()",
                  [&]
                  {
                      MotionSupport::RunSweepTest(
                          {[&](std::int32_t steps, std::int32_t speed) { GoAbsolute(steps, speed); },
                           [&] {
                               return m_part.Checked()->Wait(static_cast<std::uint32_t>(kSelfTestWaitMs)) ==
                                      IScannerMotor::kWaitDone;
                           },
                           "ColorFilter has passed extended test.", "ColorFilter has failed extended test!"},
                          report);
                  });
}

void CColorFilterController::Initialize()
{
    LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method Initialize()",
                  [&]
                  {
                      m_part.Set(nullptr);
                      m_part.Set(PartControllerSupport::AttachPart(ColorFilterFactory::CreatePart(m_revision),
                                                                   m_monitor));
                  });
}

void CColorFilterController::Shutdown()
{
    Guarded(kFile, __LINE__, "Error in method Shutdown()",
            [&]
            {
                if (CRefPtr<IColorFilter> part = m_part.Get())
                {
                    m_stopped = true;
                    part->Stop();
                }
            });
}

void CColorFilterController::SetCalibration(const CRefPtr<IScannerCalibration>& calibration)
{
    LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method SetCalibration()",
                  [&] { PartControllerSupport::TouchCalibration(calibration); });
}

void CColorFilterController::GoRelative(double degrees, double speed)
{
    LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method GoRelative(degrees)",
                  [&]
                  {
                      m_stopped = false;
                      m_part.Checked()->GoRelative(degrees, speed);
                  });
}

void CColorFilterController::GoRelative(double degrees, std::int32_t speed)
{
    LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method GoRelative()",
                  [&] { GoRelative(ToSteps(degrees), speed); });
}

void CColorFilterController::GoRelative(std::int32_t steps, std::int32_t speed)
{
    LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method GoRelative()",
                  [&]
                  {
                      m_stopped = false;
                      m_part.Checked()->GoRelative(steps, static_cast<std::uint32_t>(speed));
                  });
}

void CColorFilterController::GoAbsolute(double degrees, double speed)
{
    LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method GoAbsolute(degrees)",
                  [&]
                  {
                      m_stopped = false;
                      CRefPtr<IColorFilter> part = m_part.Checked();
                      if (!m_stopped)
                      {
                          part->GoAbsolute(degrees, speed);
                      }
                  });
}

void CColorFilterController::GoAbsolute(double degrees, std::int32_t speed)
{
    LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method GoAbsolute()",
                  [&] { GoAbsolute(ToSteps(degrees), speed); });
}

void CColorFilterController::GoAbsolute(std::int32_t steps, std::int32_t speed)
{
    LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method GoAbsolute()",
                  [&] { StartAbsoluteMove(m_part, &m_stopped, steps, speed); });
}

void CColorFilterController::Stop()
{
    Guarded(kFile, __LINE__, "Error in method Stop()",
            [&]
            {
                m_stopped = true;
                m_part.Checked()->Stop();
            });
}

void CColorFilterController::Wait(std::int32_t timeoutMs)
{
    Guarded(kFile, __LINE__, "Error in CColorFilterController::Wait()",
            [&]
            {
                CRefPtr<IColorFilter> part = m_part.Checked();
                const std::int32_t result = part->Wait(MotionSupport::PartTimeout(timeoutMs));
                // A motion ended by a stop request ends the wait normally, whatever the wheel reported.
                if (m_stopped)
                {
                    return;
                }
                MotionSupport::CheckWaitResult(result, part->GetStallDetection() != 0, kWaitTexts, kFile,
                                               __LINE__);
            });
}

std::int32_t CColorFilterController::ToSteps(double degrees)
{
    return LockedGuarded(
        m_lock.get(), kFile, __LINE__, "Error in method ToSteps()",
        [&] { return MotionSupport::Truncated(GetStepsPerRev() / 360.0 * degrees, kFile, __LINE__); });
}

void CColorFilterController::GoLocateHome()
{
    LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method GoLocateHome()",
                  [&] { m_part.Checked()->Locate(); });
}

void CColorFilterController::GoEdgeCheck()
{
    LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method GoEdgeCheck()",
                  [&] { m_part.Checked()->GoEdgeCheck(); });
}

std::int32_t CColorFilterController::GetPosition()
{
    return LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method GetPosition()",
                         [&] { return m_part.Checked()->GetPosition(); });
}

std::int32_t CColorFilterController::GetStepsPerRev()
{
    return LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method GetStepsPerRev()",
                         [&] { return static_cast<std::int32_t>(m_part.Checked()->GetStepsPerRev()); });
}

std::int32_t CColorFilterController::GetMaxSpeed()
{
    return LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method GetMaxSpeed()",
                         [&] { return static_cast<std::int32_t>(m_part.Checked()->GetMaxSpeed()); });
}

std::int32_t CColorFilterController::GetMinSpeed()
{
    return LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method GetMinSpeed()",
                         [&] { return static_cast<std::int32_t>(m_part.Checked()->GetMinSpeed()); });
}

std::int32_t CColorFilterController::GetDefaultSpeed()
{
    return LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method GetDefaultSpeed()",
                         [&] { return static_cast<std::int32_t>(m_part.Checked()->GetDefaultSpeed()); });
}

std::int32_t CColorFilterController::GetParkPosition()
{
    return LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method GetParkPosition()",
                         [&] { return m_part.Checked()->GetParkPosition(); });
}

bool CColorFilterController::IsMoving()
{
    return LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method IsMoving()",
                         [&] { return m_part.Checked()->IsMoving(); });
}

std::int32_t CColorFilterController::GetHomeReference()
{
    return LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method GetHomeReference()",
                         [&] { return m_part.Checked()->GetHomeReference(); });
}

bool CColorFilterController::GetIsStalled()
{
    return LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method GetIsStalled()",
                         [&] { return m_part.Checked()->IsStalled(); });
}

bool CColorFilterController::GetIsEdgeError()
{
    return LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method GetIsEdgeError()",
                         [&] { return m_part.Checked()->IsEdgeError(); });
}

std::uint8_t CColorFilterController::GetMotorStatusFlag()
{
    CLocalLock lock(m_lock.get());
    CRefPtr<IColorFilter> part = m_part.Checked();
    part->RefreshSettings();
    return part->GetHomeFlag() ? 1 : 0;
}

void CColorFilterController::SetStallDetection(bool on)
{
    LockedGuarded(m_lock.get(), kFile, __LINE__, "Error in method SetStallDetection()",
                  [&] { m_part.Checked()->SetStallDetection(on ? 1u : 0u); });
}

bool CColorFilterController::HasColorFilter()
{
    return true;
}

std::int32_t CColorFilterController::GetFilterCount()
{
    return static_cast<std::int32_t>(m_part.Checked()->GetFilterCount());
}

const SFilterDescriptor* CColorFilterController::GetFilterDescriptor(std::int32_t index)
{
    return m_part.Checked()->GetFilterDescriptor(static_cast<std::uint32_t>(index));
}

std::int32_t CColorFilterController::MoveToFilter(std::int32_t name, bool wait)
{
    CRefPtr<IColorFilter> part = m_part.Checked();
    const std::uint32_t count = part->GetFilterCount();
    for (std::uint32_t i = 0; i < count; ++i)
    {
        if (part->GetFilterDescriptor(i)->Name != name)
        {
            continue;
        }
        m_currentFilterIndex = -1;
        part->MoveToFilter(name, kDepthRange);
        const std::int32_t result =
            wait ? part->Wait(static_cast<std::uint32_t>(kFilterWaitMs)) : IScannerMotor::kWaitDone;
        // The wheel is known to stand at the filter only when its motion ended normally.
        if (result == IScannerMotor::kWaitDone)
        {
            m_currentFilterIndex = static_cast<std::int32_t>(i);
        }
        return result;
    }
    throw NewError(nullptr, kFile, __LINE__,
                   "The requested filter name (%d) was not found in the filter list.", name);
}

std::int32_t CColorFilterController::GetCurrentFilterIndex()
{
    return m_currentFilterIndex;
}

void CColorFilterController::SetFilterSpeed(std::int32_t speed)
{
    m_filterSpeed = speed;
}
