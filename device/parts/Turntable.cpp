#include "device/parts/Turntable.h"

#include "device/parts/PartGuard.h"
#include "shared/platform/PlatformFactory.h"
#include "shared/system/LocalLock.h"
#include "shared/system/ValidatePointer.h"

namespace
{
constexpr const char* kFile = "TurnTable";
constexpr const char* kSendingSteps = "CError is sending a command to the device";
constexpr const char* kSendingDegrees = "CTurntable is sending a command to the device";
} // namespace

CTurntable::CTurntable()
{
    CRefPtr<IPlatformFactory> factory = CPlatformFactory::GetCurrentOrSingleton();
    ThrowIfNull(factory.Get());
    m_lock = factory->CreateInfiniteLock();
    ThrowIfNull(m_lock.get());
    SetMotorId(kTurnTable1);
}

CTurntable::~CTurntable() = default;

void CTurntable::RefreshSettings()
{
    Guarded(kFile, __LINE__, "Error executing CTurntable::RefreshSettings()",
            [&] { m_position = static_cast<std::int32_t>(PollStatus()->GetTurntablePos(0)); });
}

void CTurntable::GoRelative(std::int32_t distance, std::uint32_t speed)
{
    Guarded(kFile, __LINE__, "Error in method GoRelative()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                speed = CheckedSpeed(speed);
                const DeviceCommand packet = StepMovePacket(CMD_MOTOR_GO, 0, speed, distance);
                SendMove(packet,
                         FormatText("CTurntable::>GO...Speed = %d, Dist = %d.",
                                    static_cast<std::int32_t>(speed), distance),
                         kFile, kSendingSteps);
            });
}

void CTurntable::GoRelative(double distance, double speed)
{
    Guarded(kFile, __LINE__, "Error in method GoRelative(degrees)",
            [&]
            {
                CLocalLock lock(m_lock.get());
                const DeviceCommand packet = DegreeMovePacket(CMD_MOTOR_RUNREL, StallFlag(), speed, distance);
                SendMove(packet,
                         FormatText("CTurntable::>RUNREL...Speed = %8.3f, Dist = %8.3f.", speed, distance),
                         kFile, kSendingDegrees);
            });
}

void CTurntable::GoAbsolute(std::int32_t target, std::uint32_t speed)
{
    Guarded(kFile, __LINE__, "Error in method GoAbsolute()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                CheckTarget(target, kFile, "Positon is out of range for the Turntable");
                speed = CheckedSpeed(speed);
                RefreshSettings();
                if (!IsAbsoluteReady())
                {
                    Locate();
                }
                const DeviceCommand packet = StepMovePacket(CMD_MOTOR_GOABS, 0, speed, target);
                SendMove(packet,
                         FormatText("CTurntable::>GO ABS...Speed = %d, Dist = %d.",
                                    static_cast<std::int32_t>(speed), target),
                         kFile, kSendingSteps);
            });
}

void CTurntable::GoAbsolute(double target, double speed)
{
    Guarded(kFile, __LINE__, "Error in method GoAbsolute(degrees)",
            [&]
            {
                CLocalLock lock(m_lock.get());
                RefreshSettings();
                if (!IsAbsoluteReady())
                {
                    Locate();
                }
                const DeviceCommand packet =
                    DegreeMovePacket(CMD_MOTOR_RUNABS, StallFlag() | RecalFlag(), speed, target);
                SendMove(packet,
                         FormatText("CTurntable::>RUNABS...Speed = %8.3f, Dist = %8.3f.", speed, target),
                         kFile, kSendingDegrees);
            });
}

void CTurntable::Stop()
{
    Guarded(kFile, __LINE__, "Error in method CTurntable::Stop()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                Send(StepMovePacket(CMD_MOTOR_GO, 0, 0, 0), "CTurntable::>Stop", kFile, kSendingSteps);
            });
}

void CTurntable::Locate()
{
    Guarded(kFile, __LINE__, "Executing CTurntable::Locate()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                static_cast<void>(Wait(kWaitForever));
                Send(LocatePacket(0), "Attempting to find home", kFile, kSendingDegrees);
                StartAction(kMoveSettle);
                static_cast<void>(Wait(kWaitForever));
                if (!IsAbsoluteReady())
                {
                    throw NewError<CError>(nullptr, kFile, __LINE__, "%s",
                                           "Could not locate absolute position. The drive has failed.");
                }
            });
}

bool CTurntable::IsTurntableConnected()
{
    return Guarded(kFile, __LINE__, "Error in method IsTurntableConnected()",
                   [&]
                   {
                       CLocalLock lock(m_lock.get());
                       DeviceCommand command = DeviceCommand::Make(DeviceCommand::kBulkTransfer);
                       command.SetU8(DeviceCommand::kBulkTargetOffset, 7);
                       command.SetU32(DeviceCommand::kBulkAddressOffset, kConnectionAddress);
                       command.SetU32(DeviceCommand::kBulkLengthOffset, 4);
                       DeviceCommand reply;
                       const std::unique_ptr<std::uint8_t[]> data = Monitor().RetrieveData(&command, &reply);
                       if (!data || reply.U32(DeviceCommand::kBulkLengthOffset) < 4)
                       {
                           throw NewError<CError>(
                               nullptr, kFile, __LINE__, "%s",
                               "The scanner did not answer the turntable connection check.");
                       }
                       // Bits 16 to 23 of the word are set while no turntable answers.
                       return data[2] == 0;
                   });
}
