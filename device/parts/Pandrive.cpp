#include "device/parts/Pandrive.h"

#include "device/parts/PartGuard.h"

#include <cstdlib>

namespace
{
constexpr const char* kFile = "Pandrive";
constexpr const char* kSending = "CPandrive is sending a command to the device";

[[noreturn]] void Fail(int line, const char* message)
{
    throw NewError<CError>(nullptr, kFile, line, "%s", message);
}
} // namespace

CPandrive::CPandrive()
{
    SetMotorId(kLaserTower);
}

bool CPandrive::IsStopRequested()
{
    return m_stopRequest;
}

void CPandrive::BeginMove()
{
    m_stopRequest = false;
    RefuseIfStalled(kFile, "The PanDrive has stalled.");
}

void CPandrive::RefreshSettings()
{
    Guarded(kFile, __LINE__, "Error executing CPandrive::RefreshSettings()",
            [&]
            {
                CRefPtr<IScanlineHeader> header = PollStatus();
                m_position = static_cast<std::int32_t>(header->GetPanMotorPos(0));
                m_quadCount = static_cast<std::int32_t>(header->GetApertureMotorPos(0));
                m_homeFlag = (header->GetMotorStatus(kLaserTower, 0) & kStatusHome) != 0;
            });
}

std::int32_t CPandrive::GetHomeReference()
{
    return Guarded(kFile, __LINE__, "Error in method GetHomeReference()",
                   [&] { return static_cast<std::int32_t>(PollStatus()->GetQuadratureReference(0)); });
}

void CPandrive::GoRelative(std::int32_t distance, std::uint32_t speed)
{
    Guarded(kFile, __LINE__, "Error in method GoRelative()",
            [&]
            {
                BeginMove();
                CheckRelativeDistance(distance, kFile, "CPandrive");
                speed = CheckedSpeed(speed);
                SendMove(StepMovePacket(CMD_MOTOR_GO, StallFlag(), speed, distance),
                         FormatText("CPandrive::>GO...Speed = %d, Dist = %d.",
                                    static_cast<std::int32_t>(speed), distance),
                         kFile, kSending);
            });
}

void CPandrive::GoRelative(double distance, double speed)
{
    Guarded(kFile, __LINE__, "Error in method GoRelative(degrees)",
            [&]
            {
                BeginMove();
                SendMove(DegreeMovePacket(CMD_MOTOR_RUNREL, StallFlag(), speed, distance),
                         FormatText("CPandrive::>RUNREL...Speed = %8.3f, Dist = %8.3f.", speed, distance),
                         kFile, kSending);
            });
}

void CPandrive::EnsureHome()
{
    if (m_stopRequest || IsAbsoluteReady())
    {
        return;
    }
    static_cast<void>(Wait(kHomeWaitMs));
    if (!IsAbsoluteReady())
    {
        Locate();
        static_cast<void>(ValidateLocate());
    }
}

void CPandrive::GoAbsolute(std::int32_t target, std::uint32_t speed)
{
    Guarded(kFile, __LINE__, "Error in method GoAbsolute()",
            [&]
            {
                BeginMove();
                CheckTarget(target, kFile, "Positon is out of range for the PanDrive");
                speed = CheckedSpeed(speed);
                RefreshSettings();
                EnsureHome();
                if (m_stopRequest)
                {
                    return;
                }
                SendMove(StepMovePacket(CMD_MOTOR_GOABS, StallFlag() | RecalFlag(), speed, target),
                         FormatText("CPandrive::>GO ABS...Speed = %d, Dist = %d.",
                                    static_cast<std::int32_t>(speed), target),
                         kFile, kSending);
            });
}

void CPandrive::GoAbsolute(double target, double speed)
{
    Guarded(kFile, __LINE__, "Error in method GoAbsolute(degrees)",
            [&]
            {
                BeginMove();
                RefreshSettings();
                EnsureHome();
                if (m_stopRequest)
                {
                    return;
                }
                SendMove(DegreeMovePacket(CMD_MOTOR_RUNABS, StallFlag() | RecalFlag(), speed, target),
                         FormatText("CPandrive::>RUNABS...Speed = %8.3f, Dist = %8.3f.", speed, target),
                         kFile, kSending);
            });
}

void CPandrive::Stop()
{
    Guarded(kFile, __LINE__, "Error executing CPandrive::Stop()",
            [&]
            {
                m_stopRequest = true;
                Send(StepMovePacket(CMD_MOTOR_GO, StallFlag(), 0, 0), "CPandrive::>Stop", kFile, kSending);
            });
}

void CPandrive::Locate()
{
    Guarded(kFile, __LINE__, "Executing CPandrive::Locate()",
            [&]
            {
                if (Wait(kHomeWaitMs) == kWaitStalled && GetStallDetection())
                {
                    Fail(__LINE__, "The PanDrive is stalled.  Aborting attempt to find home");
                }
                Send(LocatePacket(StallFlag() | RecalFlag()), "Attempting to find home", kFile, kSending);
                StartAction(kMoveSettle);
            });
}

bool CPandrive::ValidateLocate()
{
    return Guarded(kFile, __LINE__, "Error validating locate.",
                   [&]
                   {
                       const std::int32_t result = Wait(kHomeWaitMs);
                       if (m_stopRequest || IsAbsoluteReady())
                       {
                           return true;
                       }
                       Fail(__LINE__, result == kWaitStalled
                                          ? "The PanDrive has stalled while trying to find home pos."
                                          : "Could not locate absolute position. The drive has failed.");
                   });
}
