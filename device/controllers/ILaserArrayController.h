#pragma once

#include "device/controllers/IScannerPartController.h"

#include <array>
#include <cstdint>

// The scan side's handle on the scanner's laser stripe sources. Laser numbers run 0 to 7; the
// reading operations take a bank (0 on every scanner so far) and a laser. The older on/off array
// refuses everything its board cannot do.
class ORVELLE_API ILaserArrayController : public IScannerPartController
{
public:
    // The five words a laser-board command carries; the board's answer comes back in place.
    using BoardWords = std::array<std::uint32_t, 5>;

    virtual std::uint8_t GetLaserCount(std::uint8_t bank) = 0;
    virtual std::int32_t GetTotalLaserCount() = 0;
    virtual std::int32_t GetRawIntensity(std::int32_t laser) = 0;
    virtual float GetNormalizedIntensity(std::int32_t laser) = 0;
    virtual void SendCommand(BoardWords& words) = 0;
    virtual std::uint8_t GetBankCount() = 0;
    // Milliamperes.
    virtual float GetPhotoDiodeCurrent(std::uint8_t bank, std::uint8_t laser) = 0;
    virtual float GetLaserCurrent(std::uint8_t bank, std::uint8_t laser) = 0;
    virtual float GetLaserTemp(std::uint8_t bank, std::uint8_t laser) = 0;
    virtual float GetLaserTempF(std::uint8_t bank, std::uint8_t laser) = 0;
    virtual float GetLaserTempC(std::uint8_t bank, std::uint8_t laser) = 0;
    virtual float GetLaserTempK(std::uint8_t bank, std::uint8_t laser) = 0;
    virtual std::uint8_t GetErrorCount() = 0;
    // Kind 1 is an over-current, 2 an over-temperature.
    virtual void GetError(std::uint8_t& code, std::uint8_t& laser, std::uint8_t& kind) = 0;
    // Failures are logged, never thrown.
    virtual void RefreshSettings() = 0;
    virtual bool IsLaserBoardReady() = 0;
    virtual std::uint8_t SetRawIntensity(std::uint8_t bank, std::uint8_t laser, std::uint8_t intensity) = 0;
    virtual void SetRawIntensity(std::uint32_t value, std::int32_t laser) = 0;
    // The group is the first laser of a bank: 0 or 4.
    virtual void SetRawIntensityAll(std::uint32_t value, std::uint32_t group) = 0;
    // A fraction of the laser's maximum raw intensity.
    virtual void SetNormalizedIntensity(std::int32_t laser, float normalized) = 0;
    virtual void SetNormalizedIntensityAll(std::uint32_t group, float normalized) = 0;
    virtual std::uint8_t SetCalibConst(std::uint8_t bank, std::uint8_t laser, std::uint8_t current,
                                       std::uint8_t minimumPower) = 0;
    // 0 near range, 1 far range, 2 lasers addressed by their own numbers.
    virtual void SetDepthRange(std::int32_t range) = 0;
    virtual void AutoCalibrate(std::uint8_t bank) = 0;
};
