#pragma once

#include "device/controllers/IScannerPartController.h"

#include <cstdint>

// The scan side's handle on the pan drive that swings the laser and camera head: moves in steps and
// degrees, home, stop and wait, conversions between steps, encoder counts and degrees, the drive's
// static values and its three self tests.
class ORVELLE_API IPandriveController : public IScannerPartController
{
public:
    virtual void GoRelative(double degrees, double speed) = 0;
    // The speed in steps a second.
    virtual void GoRelative(double degrees, std::int32_t speed) = 0;
    virtual void GoRelative(std::int32_t steps, std::int32_t speed) = 0;
    virtual void GoAbsolute(double degrees, double speed) = 0;
    virtual void GoAbsolute(double degrees, std::int32_t speed) = 0;
    // Steps -1 goes home.
    virtual void GoAbsolute(std::int32_t steps, std::int32_t speed) = 0;
    virtual void Stop() = 0;
    // Time-out in ms, -1 for the drive's own limit; a motion that did not end normally fails,
    // unless a stop request ended it.
    virtual void Wait(std::int32_t timeoutMs) = 0;
    virtual std::int32_t ToSteps(double degrees) = 0;
    virtual std::int32_t ToQuadCounts(double degrees) = 0;
    virtual double ToDegrees(std::int32_t steps) = 0;
    virtual double ToDegreesFromQuadCounts(std::int32_t counts) = 0;
    virtual void PlaySong() = 0;
    virtual void SetStallDetection(std::int32_t on) = 0;
    virtual void SetRecalQuadHome(std::int32_t value) = 0;
    virtual std::int32_t GetPosition() = 0;
    virtual double GetAngularPosition() = 0;
    virtual std::int32_t GetQuadPosition() = 0;
    virtual std::int32_t GetStepsPerRev() = 0;
    virtual std::int32_t GetQuadCountsPerRev() = 0;
    virtual std::int32_t GetMaxSpeed() = 0;
    virtual std::int32_t GetMinSpeed() = 0;
    virtual std::int32_t GetDefaultSpeed() = 0;
    virtual double GetMaxSpeedA() = 0;
    virtual double GetMinSpeedA() = 0;
    virtual double GetDefaultSpeedA() = 0;
    virtual std::int32_t GetParkPosition() = 0;
    // The two travel limits in degrees.
    virtual void GetRange(float& first, float& second) = 0;
    virtual std::int32_t IsMoving() = 0;
    virtual std::int32_t GetHomeReference() = 0;
    virtual std::int32_t GetIsStalled() = 0;
    virtual void HomingRepeatabilityTest(std::int32_t argument, TestReport& report) = 0;
    // Speed in steps a second, 0 for the default speed.
    virtual void RangeOfMotionTest(std::int32_t speed, TestReport& report) = 0;
    virtual std::uint8_t GetMotorStatusFlag() = 0;
};
