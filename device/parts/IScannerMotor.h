#pragma once

#include "device/parts/IScannerPart.h"

#include <atomic>
#include <cstdint>
#include <string>

// What every stepper motor of the scanner has in common: its id, the static description read once
// from the scanner's motor descriptor block, the status query, the start-settle-wait protocol with
// stall detection and a retry of a stored move, the set-position command and the tune.
class ORVELLE_API IScannerMotor : public IScannerPart
{
public:
    enum EMotorId : std::uint8_t
    {
        kOtherDevice = 0,
        kLaserTower = 1,
        kColorWheel = 2,
        kTurnTable2 = 6,
        kTurnTable1 = 7,
    };
    // Results of Wait.
    enum EWaitResult : std::int32_t
    {
        kWaitDone = 0,
        kWaitTimedOut = 1,
        kWaitStalled = 2,
        kWaitAborted = 4,
    };
    static constexpr std::uint32_t kWaitForever = 0xFFFFFFFFu;

    // Command codes and the flags of byte 8.
    static constexpr std::uint8_t CMD_MOTOR_RUNABS = 0x12;
    static constexpr std::uint8_t CMD_MOTOR_RUNREL = 0x16;
    static constexpr std::uint8_t CMD_MOTOR_GO = 0x17;
    static constexpr std::uint8_t CMD_MOTOR_GOABS = 0x18;
    static constexpr std::uint8_t CMD_MOTOR_SETPOS = 0x2E;
    static constexpr std::uint8_t CMD_MOTOR_STATUS = 0x2F;
    static constexpr std::uint8_t CMD_MOTOR_LOCATE = 0x34;
    static constexpr std::uint8_t kFlagStallDetection = 0x10;
    static constexpr std::uint8_t kFlagRecalQuadHome = 0x20;
    static constexpr std::uint8_t kFlagEdgeCheck = 0x40;

    // Byte offsets of the motor commands and of the status reply.
    static constexpr std::size_t kFlagsOffset = 8;
    static constexpr std::size_t kMotorIdOffset = 9;
    static constexpr std::size_t kStepSpeedOffset = 10;
    static constexpr std::size_t kStepDistanceOffset = 12;
    static constexpr std::size_t kDegreeSpeedOffset = 12;
    static constexpr std::size_t kDegreeDistanceOffset = 16;
    static constexpr std::size_t kSetPosOffset = 20;
    static constexpr std::size_t kReplyPositionOffset = 20;
    static constexpr std::size_t kReplyQuadCountOffset = 24;
    static constexpr std::size_t kReplyFlagsOffset = 28;
    static constexpr std::size_t kReplyDerateOffset = 32;
    static constexpr std::uint32_t kReplyAbsoluteBit = 1u << 12;

    // The motor status word of the status header.
    static constexpr std::uint16_t kStatusMoving = 0x0002;
    static constexpr std::uint16_t kStatusDirection = 0x0080;
    static constexpr std::uint16_t kStatusHome = 0x0100;
    static constexpr std::uint16_t kStatusStalled = 0x2000;
    static constexpr std::uint16_t kStatusNotConnected = 0x4000;
    static constexpr std::uint16_t kStatusEdgeError = 0x8000;

    // The motor descriptor block: one record per motor id.
    static constexpr std::size_t kDescriptorRecordSize = 224;
    static constexpr std::size_t kDescDefaultSpeed = 28;
    static constexpr std::size_t kDescParkPosition = 52;
    static constexpr std::size_t kDescStepsPerRev = 156;
    static constexpr std::size_t kDescQuadCountsPerRev = 160;
    static constexpr std::size_t kDescUnitsPerRev = 164;
    static constexpr std::size_t kDescMinSpeed = 176;
    static constexpr std::size_t kDescMaxSpeed = 180;
    static constexpr std::size_t kDescMinPosition = 188;
    static constexpr std::size_t kDescMaxPosition = 192;

    // Every move arms the settle window with this count.
    static constexpr std::uint32_t kMoveSettle = 120;
    // Longest wait without limit, and longest wait for a status newer than a command.
    static constexpr std::uint32_t kDefaultWaitLimitMs = 600000;
    static constexpr std::uint32_t kSettleLimitMs = 10000;

    IScannerMotor() = default;

    void RefreshSettings() override = 0;
    virtual void GoRelative(double distance, double speed) = 0;
    virtual void GoRelative(std::int32_t distance, std::uint32_t speed) = 0;
    virtual void GoAbsolute(double target, double speed) = 0;
    virtual void GoAbsolute(std::int32_t target, std::uint32_t speed) = 0;
    virtual void StartAction(std::uint32_t settle);
    virtual std::uint32_t GetValidStatus();
    virtual std::int32_t Wait(std::uint32_t timeoutMs);
    virtual void Stop() = 0;
    virtual void SetRetryMove(std::uint8_t command, std::uint32_t speed, std::int32_t target);
    virtual std::uint16_t DerateSpeed(std::uint32_t speed);
    virtual std::int32_t GetPosition();
    virtual std::uint32_t GetStepsPerRev();
    virtual std::uint32_t GetQuadCountsPerRev();
    virtual std::uint32_t GetMaxSpeed();
    virtual std::uint32_t GetMinSpeed();
    virtual std::uint32_t GetDefaultSpeed();
    virtual double GetMaxSpeedA();
    virtual double GetMinSpeedA();
    virtual double GetDefaultSpeedA();
    virtual std::int32_t GetParkPosition();
    virtual std::int32_t GetMaxPosition();
    virtual std::int32_t GetMinPosition();
    virtual double GetMaxPositionA();
    virtual double GetMinPositionA();
    virtual bool IsAbsoluteReady();
    virtual bool IsMoving();
    virtual bool IsStalled();
    virtual bool IsEdgeError();
    virtual std::uint32_t GetStallDetection();
    virtual std::uint32_t GetRecalQuadHome();
    virtual bool GetHomeFlag();
    virtual void SetPosition(std::int32_t position);
    virtual void SetStallDetection(std::uint32_t on);
    virtual void SetRecalQuadHome(std::uint32_t on);
    virtual void SetMotorId(std::uint8_t id);

    void RefreshStaticInfo();
    std::int32_t GetQuadratureCount();
    const char* GetMotorName() const;
    std::uint8_t GetMotorId() const { return m_motorId; }
    // Plays the fixed tune; the pauses end early once the abort request is set.
    void PlaySong();

    // The abort request ends a Wait with kWaitAborted (and the tune); the owner sets it when the
    // scanner goes away and clears it when a new one is there.
    void SetAbortRequest(bool abort) { m_abortRequest = abort; }
    // How long Wait(kWaitForever) waits at most before it stops the motor and reports a time-out;
    // also the most a status read waits for a status newer than the last command (10 s at most).
    void SetWaitLimit(std::uint32_t ms) { m_waitLimitMs = ms; }

    static const char* MotorName(std::uint8_t id);

protected:
    // A packet of the motor commands: code, flags and the motor id.
    DeviceCommand MotorPacket(std::uint8_t code, std::uint8_t flags) const;
    // The moves in steps: speed (checked to 16 bits) in 10-11, distance or target in 12-15.
    DeviceCommand StepMovePacket(std::uint8_t code, std::uint8_t flags, std::uint32_t speed,
                                 std::int32_t distance) const;
    // The moves in degrees: 10 = 0, 11 = 0xFF, millionths of speed and distance in 12-15 and 16-19.
    DeviceCommand DegreeMovePacket(std::uint8_t code, std::uint8_t flags, double speed,
                                   double distance) const;
    DeviceCommand LocatePacket(std::uint8_t flags);
    // 0 becomes the default speed; above the maximum is refused.
    std::uint32_t CheckedSpeed(std::uint32_t speed);
    // The checks the moves share, each failing with the caller's message and source name.
    void RefuseIfStalled(const char* file, const char* message);
    void CheckTarget(std::int32_t target, const char* file, const char* message);
    void CheckRelativeDistance(std::int32_t distance, const char* file, const char* className);
    // Sends through the monitor; a failure reaches the caller wrapped in the sending sentence.
    void Send(const DeviceCommand& packet, const char* text, const char* file, const char* sending);
    // A move: sent as above, then the settle window is armed.
    void SendMove(const DeviceCommand& packet, const std::string& text, const char* file,
                  const char* sending);
    // The header of the latest status, polled as the parts do.
    CRefPtr<IScanlineHeader> PollStatus();
    std::uint8_t StallFlag() const { return m_stallDetection ? kFlagStallDetection : 0; }
    std::uint8_t RecalFlag() const { return m_recalQuadHome ? kFlagRecalQuadHome : 0; }

    std::int32_t m_position = 0;
    std::int32_t m_quadCount = 0;
    bool m_homeFlag = false;

private:
    // The status query; the reply is taken only when the scanner accepted the command.
    DeviceCommand QueryStatus(const char* text);
    void SleepUnlessAborted(std::uint32_t ms) const;

    std::uint8_t m_motorId = kOtherDevice;

    bool m_staticLoaded = false;
    std::int32_t m_parkPosition = 0;
    std::uint32_t m_defaultSpeed = 0;
    std::uint32_t m_minSpeed = 0;
    std::uint32_t m_maxSpeed = 0;
    std::uint32_t m_stepsPerRev = 0;
    std::uint32_t m_quadCountsPerRev = 0;
    std::int32_t m_minPosition = 0;
    std::int32_t m_maxPosition = 0;
    double m_defaultSpeedA = 0.0;
    double m_minSpeedA = 0.0;
    double m_maxSpeedA = 0.0;
    double m_minPositionA = 0.0;
    double m_maxPositionA = 0.0;

    bool m_absoluteReady = false;
    std::uint32_t m_derateLevel = 0;
    std::uint32_t m_stallDetection = 1;
    std::uint32_t m_recalQuadHome = 0;

    std::atomic<bool> m_abortRequest{false};
    std::uint32_t m_referenceTimeStamp = 0;
    std::uint32_t m_settleSpan = 0;
    std::uint32_t m_waitLimitMs = kDefaultWaitLimitMs;

    std::uint8_t m_retryCommand = 0;
    std::uint32_t m_retrySpeed = 0;
    std::int32_t m_retryTarget = 0;
};
