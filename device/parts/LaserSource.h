#pragma once

#include "device/parts/ILightSource.h"

#include <array>
#include <cstdint>

// The laser array of the oldest scanners: four lasers that are only switched on or off, all with
// one command. The laser operations of the newer boards are refused here ("not valid for this
// rev"); the PIC classes below serve them.
class ORVELLE_API CLaserSource : public ILightSource
{
public:
    static constexpr std::uint8_t kCmdLasers = 0x35;
    static constexpr std::uint8_t kCmdLaserBoard = 0x38;
    static constexpr std::uint8_t kCmdLaserRefresh = 0x39;
    static constexpr std::uint32_t kLaserCount = 4;
    // The control bytes of the on/off command.
    static constexpr std::uint8_t kLaserOff = 0;
    static constexpr std::uint8_t kLaserOn = 1;
    static constexpr std::uint8_t kLaserUnchanged = 3;
    static constexpr std::size_t kBlockSize = 20;

    void RefreshSettings() override;
    std::uint32_t GetRawIntensity(std::uint32_t id) override;
    double GetReadingMilli() override;
    double GetReading() override;
    double GetAuxReading() override;
    // Laser ids run 0 to 3; others are refused.
    void SetRawIntensity(std::uint32_t intensity, std::int32_t id) override;

    // True means nothing was sent (a laser or position outside the table), false that the board
    // took the command.
    virtual bool SetRawIntensity(std::uint8_t bank, std::uint8_t laser, std::uint8_t intensity);
    virtual void SetRawIntensityAll(std::uint8_t intensity, std::uint32_t position);
    virtual bool SetCalibConst(std::uint8_t bank, std::uint8_t laser, std::uint8_t current,
                               std::uint8_t minimumPower);
    virtual bool AutoCalibrate(std::uint8_t bank);
    virtual std::uint8_t GetBankCount();
    virtual std::uint8_t GetLaserCount(std::uint8_t bank);
    virtual std::uint8_t GetLaserIntensity(std::uint8_t bank, std::uint8_t laser);
    virtual std::uint8_t GetLaserCurrent(std::uint8_t bank, std::uint8_t laser);
    virtual float GetLaserTempC(std::uint8_t bank, std::uint8_t laser);
    virtual std::uint8_t GetErrorCount();
    // Pending errors: 0 with the first one's value, laser number and kind; 0xFF and zeroes when none.
    virtual std::uint8_t GetError(std::uint8_t& first, std::uint8_t& laser, std::uint8_t& kind);
    virtual bool IsLaserBoardReady();

    // Passes a 20-byte parameter block to the laser board and gives back what the reply holds there.
    void SendCommand(std::uint8_t* block);

private:
    std::array<std::uint32_t, kLaserCount> m_laserStates{};
};
