#include "device/controllers/TurntableControllerM.h"

#include "device/parts/PartGuard.h"
#include "shared/system/LocalLock.h"

#include <cmath>

namespace
{
constexpr const char* kFile = "TurntableControllerM";
} // namespace

void CTurntableControllerM::Shutdown()
{
}

void CTurntableControllerM::GoRelative(double degrees, std::int32_t speed)
{
    Guarded(kFile, __LINE__, "Error in method GoRelative()",
            [&]
            {
                CLocalLock lock(Lock());
                const Clock::time_point start = Clock::now();
                const std::int32_t steps = -ToSteps(static_cast<float>(degrees));
                CTurntableController::GoRelative(steps, speed);
                // Only a move the scanner took is timed and counted.
                {
                    std::lock_guard<std::mutex> guard(m_moveGuard);
                    m_lastMove = degrees;
                    m_moveStart = start;
                    m_movePending = true;
                }
                m_moveChanged.notify_all();
                m_softwarePosition += steps;
                CheckedPart()->SetPosition(m_softwarePosition);
            });
}

std::int32_t CTurntableControllerM::Wait(std::int32_t timeoutMs)
{
    if (!Part())
    {
        return IScannerMotor::kWaitDone;
    }
    std::unique_lock<std::mutex> lock(m_moveGuard);
    if (!m_movePending)
    {
        return IScannerMotor::kWaitDone;
    }
    const auto duration =
        std::chrono::milliseconds(static_cast<std::int64_t>(std::fabs(m_lastMove) * kMsPerDegree));
    const Clock::time_point end = m_moveStart + duration;
    // A move longer than the caller (or the motor's own limit) allows is reported as timed out.
    const auto limit = std::chrono::milliseconds(timeoutMs < 0 ? IScannerMotor::kDefaultWaitLimitMs
                                                               : static_cast<std::uint32_t>(timeoutMs));
    const Clock::time_point deadline = std::min(end, Clock::now() + limit);
    const Clock::time_point started = m_moveStart;
    m_moveChanged.wait_until(lock, deadline, [&] { return !m_movePending || m_moveStart != started; });
    if (m_movePending && m_moveStart == started && Clock::now() < end)
    {
        return IScannerMotor::kWaitTimedOut;
    }
    return IScannerMotor::kWaitDone;
}

void CTurntableControllerM::Stop()
{
    Guarded(kFile, __LINE__, "Error in method Stop()",
            [&]
            {
                static_cast<void>(CheckedPart());
                {
                    std::lock_guard<std::mutex> guard(m_moveGuard);
                    m_movePending = false;
                }
                m_moveChanged.notify_all();
            });
}

std::int32_t CTurntableControllerM::ToSteps(float degrees)
{
    return StepsAt(degrees, kStepsPerDegree);
}

std::int32_t CTurntableControllerM::GetPosition()
{
    return m_softwarePosition;
}

double CTurntableControllerM::GetPositionDegrees(std::int32_t steps)
{
    return -(steps * 360.0 / GetStepsPerRev());
}

std::int32_t CTurntableControllerM::GetStepsPerRev()
{
    return kStepsPerRev;
}

std::int32_t CTurntableControllerM::SupportsDynamicStopping()
{
    return 0;
}

void CTurntableControllerM::SetPosition(std::int32_t steps)
{
    Guarded(kFile, __LINE__, "Unable to set the turntable.",
            [&]
            {
                CLocalLock lock(Lock());
                // The scanner's counter first: a refused command leaves the kept position as it was.
                CheckedPart()->SetPosition(steps);
                m_softwarePosition = steps;
            });
}
