#pragma once

#include "device/controllers/IScannerPartController.h"
#include "device/parts/IColorFilter.h"

#include <cstdint>

// The scan side's handle on the colour filter wheel: moves in steps, degrees and to named filters,
// home and edge check, waits with their errors, motion queries. Scanners without a wheel answer
// every operation with one refusal.
class ORVELLE_API IColorFilterController : public IScannerPartController
{
public:
    virtual void GoRelative(double degrees, double speed) = 0;
    virtual void GoRelative(double degrees, std::int32_t speed) = 0;
    virtual void GoRelative(std::int32_t steps, std::int32_t speed) = 0;
    virtual void GoAbsolute(double degrees, double speed) = 0;
    virtual void GoAbsolute(double degrees, std::int32_t speed) = 0;
    // Steps -1 finds home.
    virtual void GoAbsolute(std::int32_t steps, std::int32_t speed) = 0;
    virtual void Stop() = 0;
    // Time-out in ms, -1 for the wheel's own limit; a motion that did not end normally fails,
    // unless a stop request ended it.
    virtual void Wait(std::int32_t timeoutMs) = 0;
    virtual std::int32_t ToSteps(double degrees) = 0;
    virtual void GoLocateHome() = 0;
    virtual void GoEdgeCheck() = 0;
    virtual std::int32_t GetPosition() = 0;
    virtual std::int32_t GetStepsPerRev() = 0;
    virtual std::int32_t GetMaxSpeed() = 0;
    virtual std::int32_t GetMinSpeed() = 0;
    virtual std::int32_t GetDefaultSpeed() = 0;
    virtual std::int32_t GetParkPosition() = 0;
    virtual bool IsMoving() = 0;
    virtual std::int32_t GetHomeReference() = 0;
    virtual bool GetIsStalled() = 0;
    virtual bool GetIsEdgeError() = 0;
    virtual std::uint8_t GetMotorStatusFlag() = 0;
    virtual void SetStallDetection(bool on) = 0;
    virtual bool HasColorFilter() = 0;
    virtual std::int32_t GetFilterCount() = 0;
    virtual const SFilterDescriptor* GetFilterDescriptor(std::int32_t index) = 0;
    // Moves to the filter of that name; with the wait flag gives the wheel's wait result.
    virtual std::int32_t MoveToFilter(std::int32_t name, bool wait) = 0;
    // -1 while unknown or moving.
    virtual std::int32_t GetCurrentFilterIndex() = 0;
    virtual void SetFilterSpeed(std::int32_t speed) = 0;
};
