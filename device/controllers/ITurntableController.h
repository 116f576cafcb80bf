#pragma once

#include "device/controllers/IScannerPartController.h"

#include <cstdint>

// The scan side's handle on one turntable motor: moves in degrees and steps, waits, position and
// the motor's static values, the connection check and the tune.
class ORVELLE_API ITurntableController : public IScannerPartController
{
public:
    using IScannerPartController::Initialize;
    // Makes the turntable part for the motor id (7 the first socket, 6 the second).
    virtual void Initialize(std::uint8_t motorId) = 0;
    virtual void GoRelative(double degrees, double speed) = 0;
    virtual void GoRelative(double degrees, std::int32_t speed) = 0;
    virtual void GoRelative(std::int32_t steps, std::int32_t speed) = 0;
    virtual void GoAbsolute(double degrees, double speed) = 0;
    // Steps -1 finds home.
    virtual void GoAbsolute(std::int32_t steps, std::int32_t speed) = 0;
    // Time-out in ms, -1 for the part's own limit; gives the part's wait result (IScannerMotor).
    virtual std::int32_t Wait(std::int32_t timeoutMs) = 0;
    virtual void Stop() = 0;
    virtual std::int32_t ToSteps(float degrees) = 0;
    virtual std::int32_t GetPosition() = 0;
    virtual double GetPositionDegrees(std::int32_t steps) = 0;
    virtual std::int32_t GetStepsPerRev() = 0;
    virtual std::int32_t GetMinSpeed() = 0;
    virtual std::int32_t GetMaxSpeed() = 0;
    virtual std::int32_t GetDefaultSpeed() = 0;
    virtual std::int32_t GetParkPosition() = 0;
    virtual std::int32_t IsMoving() = 0;
    virtual std::int32_t SupportsDynamicStopping() = 0;
    virtual std::int32_t IsTurntableConnected() = 0;
    virtual void PlaySong() = 0;
    virtual void SetPosition(std::int32_t steps) = 0;
};
