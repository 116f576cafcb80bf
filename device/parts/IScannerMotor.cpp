#include "device/parts/IScannerMotor.h"

#include "device/parts/PartGuard.h"
#include "shared/system/IDebugOutput.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/TypeConvert.h"
#include "shared/system/ValidatePointer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
constexpr const char* kFile = "IScannerMotor";
constexpr const char* kSending = "CScannerMotor2 is sending a command to the device";
constexpr std::uint32_t kPollTimeoutMs = 5000;
constexpr std::uint32_t kPollPeriodMs = 150;
constexpr std::uint32_t kSettlePollMs = 200;
constexpr std::uint32_t kMovingPollMs = 100;

using Clock = std::chrono::steady_clock;

std::uint32_t ElapsedMs(Clock::time_point start)
{
    return static_cast<std::uint32_t>(std::min<std::int64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 0xFFFFFFFF));
}

void SleepMs(std::uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::int32_t Signed(std::uint32_t value)
{
    return static_cast<std::int32_t>(value);
}

// The tune: a note's speed (64 times its frequency) and its length in beats of a quarter second.
struct SNote
{
    std::uint32_t speed;
    std::uint32_t beats;
};
constexpr std::uint32_t kC4 = 16744;
constexpr std::uint32_t kD4 = 18792;
constexpr std::uint32_t kE4 = 21096;
constexpr std::uint32_t kF4 = 22352;
constexpr std::uint32_t kG4 = 25088;
constexpr SNote kFirstPhrase[] = {{kE4, 1}, {kE4, 1}, {kF4, 1}, {kG4, 1}, {kG4, 1},
                                  {kF4, 1}, {kE4, 1}, {kD4, 1}, {kC4, 1}, {kC4, 1},
                                  {kD4, 1}, {kE4, 1}, {kE4, 2}, {kD4, 1}, {kD4, 2}};
constexpr SNote kSecondPhrase[] = {{kE4, 1}, {kE4, 1}, {kF4, 1}, {kG4, 1}, {kG4, 1},
                                   {kF4, 1}, {kE4, 1}, {kD4, 1}, {kC4, 1}, {kC4, 1},
                                   {kD4, 1}, {kE4, 1}, {kD4, 3}, {kC4, 1}, {kC4, 4}};
constexpr std::uint32_t kPhrasePauseMs = 300;

// One direction for every motor of the process, turned before each note.
std::atomic<std::int32_t> g_songDirection{-1};

std::int32_t NextSongDirection()
{
    std::int32_t old = g_songDirection.load();
    while (!g_songDirection.compare_exchange_weak(old, -old))
    {
    }
    return -old;
}
} // namespace

const char* IScannerMotor::MotorName(std::uint8_t id)
{
    static constexpr const char* kNames[] = {"OtherDevice",        "LaserTower",         "ColorWheel",
                                             "NotSupportedMotor3", "NotSupportedMotor4", "NotSupportedMotor5",
                                             "TurnTable2",         "TurnTable1"};
    return id < std::size(kNames) ? kNames[id] : "UnknownMotorId";
}

const char* IScannerMotor::GetMotorName() const
{
    return MotorName(m_motorId);
}

void IScannerMotor::SetMotorId(std::uint8_t id)
{
    m_motorId = id;
}

DeviceCommand IScannerMotor::MotorPacket(std::uint8_t code, std::uint8_t flags) const
{
    DeviceCommand packet = DeviceCommand::Make(code);
    packet.SetU8(kFlagsOffset, flags);
    packet.SetU8(kMotorIdOffset, ToBYTE(m_motorId, true));
    return packet;
}

DeviceCommand IScannerMotor::StepMovePacket(std::uint8_t code, std::uint8_t flags, std::uint32_t speed,
                                            std::int32_t distance) const
{
    DeviceCommand packet = MotorPacket(code, flags);
    packet.SetU16(kStepSpeedOffset, ToUSHORT(speed, true));
    packet.SetU32(kStepDistanceOffset, static_cast<std::uint32_t>(distance));
    return packet;
}

DeviceCommand IScannerMotor::DegreeMovePacket(std::uint8_t code, std::uint8_t flags, double speed,
                                              double distance) const
{
    DeviceCommand packet = MotorPacket(code, flags);
    packet.SetU8(kStepSpeedOffset, 0);
    packet.SetU8(kStepSpeedOffset + 1, 0xFF);
    packet.SetU32(kDegreeSpeedOffset, static_cast<std::uint32_t>(ToINT(speed * 1000000.0, true)));
    packet.SetU32(kDegreeDistanceOffset, static_cast<std::uint32_t>(ToINT(distance * 1000000.0, true)));
    return packet;
}

DeviceCommand IScannerMotor::LocatePacket(std::uint8_t flags)
{
    const std::uint32_t speed = GetDefaultSpeed();
    DeviceCommand packet = MotorPacket(CMD_MOTOR_LOCATE, flags);
    packet.SetU16(kStepSpeedOffset, ToUSHORT(speed, true));
    return packet;
}

std::uint32_t IScannerMotor::CheckedSpeed(std::uint32_t speed)
{
    if (speed == 0)
    {
        return GetDefaultSpeed();
    }
    if (speed > GetMaxSpeed())
    {
        throw NewError<CError>(nullptr, kFile, __LINE__,
                               "Unable to move motor # %d at speed: %d. The valid range is: %d - %d.",
                               m_motorId, Signed(speed), Signed(GetMinSpeed()), Signed(GetMaxSpeed()));
    }
    return speed;
}

void IScannerMotor::RefuseIfStalled(const char* file, const char* message)
{
    if (m_stallDetection && IsStalled())
    {
        throw NewError<CError>(nullptr, file, __LINE__, "%s", message);
    }
}

void IScannerMotor::CheckTarget(std::int32_t target, const char* file, const char* message)
{
    if (target > GetMaxPosition() || target < GetMinPosition())
    {
        throw NewError<CError>(nullptr, file, __LINE__, "%s", message);
    }
}

void IScannerMotor::CheckRelativeDistance(std::int32_t distance, const char* file, const char* className)
{
    if (std::llabs(distance) > std::int64_t{GetMaxPosition()} - GetMinPosition())
    {
        throw NewError<CError>(nullptr, file, __LINE__,
                               "Invalid distance(%d steps) passed to %s::GoRelative().", distance, className);
    }
}

void IScannerMotor::Send(const DeviceCommand& packet, const char* text, const char* file, const char* sending)
{
    Guarded(file, __LINE__, sending, [&] { Monitor().SendCommand(packet, text); });
}

void IScannerMotor::SendMove(const DeviceCommand& packet, const std::string& text, const char* file,
                             const char* sending)
{
    Send(packet, text.c_str(), file, sending);
    StartAction(kMoveSettle);
}

CRefPtr<IScanlineHeader> IScannerMotor::PollStatus()
{
    return Monitor().PollForScannerStatus(kPollTimeoutMs, kPollPeriodMs);
}

void IScannerMotor::RefreshStaticInfo()
{
    Guarded(kFile, __LINE__, "Error in method RefreshStaticInfo()",
            [&]
            {
                if (m_staticLoaded)
                {
                    return;
                }
                DeviceCommand command = DeviceCommand::Make(DeviceCommand::kBulkTransfer);
                command.SetU8(DeviceCommand::kBulkKindOffset, 1);
                command.SetU8(DeviceCommand::kBulkOperationOffset, DeviceCommand::kBulkRead);
                command.SetU8(DeviceCommand::kBulkTargetOffset, 7);
                command.SetU8(DeviceCommand::kBulkViaPipeOffset, 1);
                DeviceCommand reply;
                std::unique_ptr<std::uint8_t[]> block =
                    Guarded(kFile, __LINE__, "RefreshStaticInfo() sent command to device",
                            [&] { return Monitor().RetrieveData(&command, &reply); });
                const std::uint32_t length = reply.U32(DeviceCommand::kBulkLengthOffset);
                const std::size_t end = kDescriptorRecordSize * (std::size_t{m_motorId} + 1);
                if (!block || length < end)
                {
                    throw NewError<CError>(
                        nullptr, kFile, __LINE__,
                        "The scanner's motor descriptor block holds %u bytes, too few for the "
                        "record of motor %d.",
                        block ? length : 0u, m_motorId);
                }
                const std::uint8_t* base = block.get() + kDescriptorRecordSize * m_motorId;
                const auto word = [base](std::size_t offset)
                {
                    return static_cast<std::uint32_t>(base[offset]) |
                           (static_cast<std::uint32_t>(base[offset + 1]) << 8) |
                           (static_cast<std::uint32_t>(base[offset + 2]) << 16) |
                           (static_cast<std::uint32_t>(base[offset + 3]) << 24);
                };
                m_parkPosition = Signed(word(kDescParkPosition));
                m_defaultSpeed = word(kDescDefaultSpeed);
                m_minSpeed = word(kDescMinSpeed);
                m_maxSpeed = word(kDescMaxSpeed);
                m_stepsPerRev = word(kDescStepsPerRev);
                m_quadCountsPerRev = word(kDescQuadCountsPerRev);
                m_minPosition = Signed(word(kDescMinPosition));
                m_maxPosition = Signed(word(kDescMaxPosition));
                double scale = word(kDescUnitsPerRev) / 1000000.0;
                if (m_stepsPerRev != 0)
                {
                    scale /= Signed(m_stepsPerRev);
                }
                m_defaultSpeedA = scale * m_defaultSpeed;
                m_minSpeedA = scale * m_minSpeed;
                m_maxSpeedA = scale * m_maxSpeed;
                m_minPositionA = scale * m_minPosition;
                m_maxPositionA = scale * m_maxPosition;
                m_staticLoaded = true;
            });
}

void IScannerMotor::StartAction(std::uint32_t settle)
{
    Guarded(kFile, __LINE__, "Error in StartAction()",
            [&]
            {
                CRefPtr<IScanlineHeader> header = Monitor().GetScannerStatus();
                if (header)
                {
                    m_referenceTimeStamp = header->GetTimeStamp(0);
                }
                else
                {
                    m_referenceTimeStamp = 0;
                    if (CRefPtr<IDebugOutput> output = SystemGetDebugOutput())
                    {
                        output->RecordComment(
                            "IScannerMotor", "%s",
                            "Got a NULL scanner status object, setting reference timestamp to 0");
                    }
                }
                m_settleSpan = settle * 1000u / 50u;
            });
}

std::uint32_t IScannerMotor::GetValidStatus()
{
    return Guarded(
        kFile, __LINE__, "Error in GetValidStatus()",
        [&]
        {
            CRefPtr<IScanlineHeader> header = PollStatus();
            const Clock::time_point start = Clock::now();
            const std::uint32_t bound = std::min(kSettleLimitMs, m_waitLimitMs);
            while (m_settleSpan != 0 && header->GetTimeStamp(0) - m_referenceTimeStamp < m_settleSpan)
            {
                // A scanner whose status stops advancing must not hold the caller for ever.
                if (ElapsedMs(start) >= bound)
                {
                    throw NewError<CError>(nullptr, kFile, __LINE__,
                                           "No status newer than the last command of motor %s came "
                                           "within %u ms.",
                                           GetMotorName(), bound);
                }
                SleepMs(kSettlePollMs);
                header = PollStatus();
            }
            m_settleSpan = 0;
            return static_cast<std::uint32_t>(header->GetMotorStatus(m_motorId, 0));
        });
}

std::int32_t IScannerMotor::Wait(std::uint32_t timeoutMs)
{
    return Guarded(kFile, __LINE__, "Error in method Wait()",
                   [&]() -> std::int32_t
                   {
                       const std::uint32_t limit = timeoutMs == kWaitForever ? m_waitLimitMs : timeoutMs;
                       for (;;)
                       {
                           const Clock::time_point start = Clock::now();
                           bool retrying = false;
                           std::int32_t result = kWaitDone;
                           static_cast<void>(GetValidStatus());
                           CRefPtr<IScanlineHeader> header =
                               Monitor().PollForScannerStatus(limit, kPollPeriodMs);
                           std::uint16_t status = 0;
                           for (;;)
                           {
                               if (!header)
                               {
                                   return kWaitTimedOut;
                               }
                               status = header->GetMotorStatus(m_motorId, 0);
                               if ((status & kStatusMoving) == 0)
                               {
                                   break;
                               }
                               if (m_abortRequest)
                               {
                                   return kWaitAborted;
                               }
                               if (result != kWaitStalled && m_stallDetection && (status & kStatusStalled))
                               {
                                   Stop();
                                   result = kWaitStalled;
                               }
                               SleepMs(kMovingPollMs);
                               if (ElapsedMs(start) >= limit)
                               {
                                   Stop();
                                   return kWaitTimedOut;
                               }
                               header = Monitor().GetScannerStatus();
                           }
                           if (result != kWaitStalled && (!(status & kStatusStalled) || !m_stallDetection))
                           {
                               SetRetryMove(0, 0, 0);
                               return kWaitDone;
                           }
                           const std::uint32_t stallDetection = m_stallDetection;
                           static_cast<void>(IsAbsoluteReady());
                           if (m_retryCommand == 0 || DerateSpeed(m_retrySpeed) == 0)
                           {
                               return kWaitStalled;
                           }
                           m_stallDetection = 0;
                           try
                           {
                               if (m_retryCommand == CMD_MOTOR_GO)
                               {
                                   GoRelative(m_retryTarget - m_position, m_retrySpeed);
                                   retrying = true;
                               }
                               else if (m_retryCommand == CMD_MOTOR_GOABS)
                               {
                                   GoAbsolute(m_retryTarget, m_retrySpeed);
                                   retrying = true;
                               }
                               else
                               {
                                   result = kWaitStalled;
                               }
                           }
                           catch (...)
                           {
                               m_stallDetection = stallDetection;
                               throw;
                           }
                           m_stallDetection = stallDetection;
                           if (!retrying)
                           {
                               return result;
                           }
                       }
                   });
}

void IScannerMotor::SetRetryMove(std::uint8_t command, std::uint32_t speed, std::int32_t target)
{
    m_retryCommand = command;
    m_retrySpeed = speed;
    m_retryTarget = target;
}

std::uint16_t IScannerMotor::DerateSpeed(std::uint32_t speed)
{
    return Guarded(
        kFile, __LINE__, "Error in DerateSpeed()",
        [&]
        {
            RefreshStaticInfo();
            static constexpr std::uint64_t kPercent[] = {100, 88, 75};
            const std::uint64_t percent = m_derateLevel < std::size(kPercent) ? kPercent[m_derateLevel] : 0;
            const std::uint64_t limit = std::uint64_t{m_maxSpeed} * percent / 100;
            return ToUSHORT(static_cast<std::uint32_t>(std::min<std::uint64_t>(speed, limit)), true);
        });
}

DeviceCommand IScannerMotor::QueryStatus(const char* text)
{
    const DeviceCommand packet = MotorPacket(CMD_MOTOR_STATUS, 0);
    DeviceCommand reply;
    Guarded(kFile, __LINE__, kSending, [&] { Monitor().Exchange(packet, reply, text); });
    return reply;
}

std::int32_t IScannerMotor::GetPosition()
{
    return Guarded(kFile, __LINE__, "Error in method GetPosition()",
                   [&]
                   {
                       const DeviceCommand reply = QueryStatus("IScannerMotor::GetPosition()");
                       m_position = Signed(reply.U32(kReplyPositionOffset));
                       return m_position;
                   });
}

std::int32_t IScannerMotor::GetQuadratureCount()
{
    return Guarded(kFile, __LINE__, "Error in method GetQuadratureCount()",
                   [&]
                   {
                       const DeviceCommand reply = QueryStatus("IScannerMotor::GetQuadratureCount()");
                       m_position = Signed(reply.U32(kReplyPositionOffset));
                       m_quadCount = Signed(reply.U32(kReplyQuadCountOffset));
                       return m_quadCount;
                   });
}

bool IScannerMotor::IsAbsoluteReady()
{
    return Guarded(kFile, __LINE__, "Error in method IsAbsoluteReady()",
                   [&]
                   {
                       const DeviceCommand reply = QueryStatus("IScannerMotor::IsAbsoluteReady()");
                       m_absoluteReady = (reply.U32(kReplyFlagsOffset) & kReplyAbsoluteBit) != 0;
                       m_derateLevel = reply.U16(kReplyDerateOffset);
                       return m_absoluteReady;
                   });
}

bool IScannerMotor::IsMoving()
{
    return Guarded(kFile, __LINE__, "Error in method IsMoving()",
                   [&] { return (GetValidStatus() & kStatusMoving) != 0; });
}

bool IScannerMotor::IsStalled()
{
    return Guarded(kFile, __LINE__, "Error in method IsStalled()",
                   [&] { return (GetValidStatus() & kStatusStalled) != 0; });
}

bool IScannerMotor::IsEdgeError()
{
    return Guarded(kFile, __LINE__, "Error in method IsEdgeError()",
                   [&] { return (GetValidStatus() & kStatusEdgeError) != 0; });
}

std::uint32_t IScannerMotor::GetStallDetection()
{
    return m_stallDetection;
}

std::uint32_t IScannerMotor::GetRecalQuadHome()
{
    return m_recalQuadHome;
}

bool IScannerMotor::GetHomeFlag()
{
    RefreshSettings();
    return m_homeFlag;
}

void IScannerMotor::SetPosition(std::int32_t position)
{
    Guarded(kFile, __LINE__, "Error in method SetPosition()",
            [&]
            {
                DeviceCommand packet = MotorPacket(CMD_MOTOR_SETPOS, 0);
                packet.SetU32(kSetPosOffset, static_cast<std::uint32_t>(position));
                const std::string text =
                    FormatText("IScannerMotor::>SetPosition.  Motor=%s, pos=%d.", GetMotorName(), position);
                Send(packet, text.c_str(), kFile, kSending);
                m_position = position;
            });
}

void IScannerMotor::SetStallDetection(std::uint32_t on)
{
    m_stallDetection = on != 0 ? 1 : 0;
}

void IScannerMotor::SetRecalQuadHome(std::uint32_t on)
{
    m_recalQuadHome = on != 0 ? 1 : 0;
}

// The static description, each getter with its own message.
#define ORVELLE_STATIC_GETTER(Type, Name, Field, Message)                                                    \
    Type IScannerMotor::Name()                                                                               \
    {                                                                                                        \
        return Guarded(kFile, __LINE__, Message,                                                             \
                       [&]                                                                                   \
                       {                                                                                     \
                           RefreshStaticInfo();                                                              \
                           return Field;                                                                     \
                       });                                                                                   \
    }
ORVELLE_STATIC_GETTER(std::uint32_t, GetStepsPerRev, m_stepsPerRev, "Error in method GetStepsPerRev()")
ORVELLE_STATIC_GETTER(std::uint32_t, GetQuadCountsPerRev, m_quadCountsPerRev,
                      "Error in method GetQuadCountsPerRev()")
ORVELLE_STATIC_GETTER(std::uint32_t, GetMaxSpeed, m_maxSpeed, "Error in GetMaxSpeed()")
ORVELLE_STATIC_GETTER(std::uint32_t, GetMinSpeed, m_minSpeed, "Error in GetMinSpeed()")
ORVELLE_STATIC_GETTER(std::uint32_t, GetDefaultSpeed, m_defaultSpeed, "Error in GetDefaultSpeed()")
ORVELLE_STATIC_GETTER(double, GetMaxSpeedA, m_maxSpeedA, "Error in GetMaxSpeedA()")
ORVELLE_STATIC_GETTER(double, GetMinSpeedA, m_minSpeedA, "Error in GetMinSpeedA()")
ORVELLE_STATIC_GETTER(double, GetDefaultSpeedA, m_defaultSpeedA, "Error in GetDefaultSpeedA()")
ORVELLE_STATIC_GETTER(std::int32_t, GetParkPosition, m_parkPosition, "Error in GetParkPosition()")
ORVELLE_STATIC_GETTER(std::int32_t, GetMaxPosition, m_maxPosition, "Error in GetMaxPosition()")
ORVELLE_STATIC_GETTER(std::int32_t, GetMinPosition, m_minPosition, "Error in GetMinPosition()")
ORVELLE_STATIC_GETTER(double, GetMaxPositionA, m_maxPositionA, "Error in GetMaxPositionA()")
ORVELLE_STATIC_GETTER(double, GetMinPositionA, m_minPositionA, "Error in GetMinPositionA()")
#undef ORVELLE_STATIC_GETTER

void IScannerMotor::SleepUnlessAborted(std::uint32_t ms) const
{
    const Clock::time_point start = Clock::now();
    while (!m_abortRequest && ElapsedMs(start) < ms)
    {
        SleepMs(std::min<std::uint32_t>(10, ms - ElapsedMs(start)));
    }
}

void IScannerMotor::PlaySong()
{
    Monitor();
    const std::uint32_t notePause = m_motorId == kLaserTower ? 25 : 300;
    const auto play = [&](const SNote* notes, std::size_t count)
    {
        for (std::size_t i = 0; i < count && !m_abortRequest; ++i)
        {
            const std::int32_t distance =
                NextSongDirection() * static_cast<std::int32_t>(notes[i].speed * notes[i].beats / 4);
            Send(StepMovePacket(CMD_MOTOR_GO, 0, notes[i].speed, distance), "", kFile, kSending);
            SleepUnlessAborted(250 * notes[i].beats + notePause);
        }
    };
    play(kFirstPhrase, std::size(kFirstPhrase));
    SleepUnlessAborted(kPhrasePauseMs);
    play(kSecondPhrase, std::size(kSecondPhrase));
}
