#pragma once

#include "device/parts/LaserSource.h"

#include <array>
#include <string>

class IScanlineHeader;

// The laser array of revisions 0x100 to 0x1FF: two laser boards with their own controller, eight
// laser positions (0 to 3 on the board at address 4, 4 to 7 on the one at address 6). Every
// command travels in a laser-board frame with a check byte; a board that answers with a status
// other than 0 fails the operation with the status's text, and nothing it refused is recorded.
class ORVELLE_API CPicLaserSource : public CLaserSource
{
public:
    static constexpr std::uint32_t kPositionCount = 8;
    static constexpr std::uint8_t kMaxIntensity = 255;
    // Frame bytes, as packet offsets.
    static constexpr std::size_t kFrameAddress = 8;
    static constexpr std::size_t kFrameMarker = 9;
    static constexpr std::size_t kFrameClass = 10;
    static constexpr std::size_t kFrameNumber = 11;
    static constexpr std::size_t kFrameLength = 12;
    static constexpr std::size_t kFrameCheck = 13;
    static constexpr std::size_t kFrameStatus = 14;
    static constexpr std::size_t kFrameData = 16;
    static constexpr std::uint8_t kMarker = 0x5F;
    static constexpr std::size_t kMaxFrameData = DeviceCommand::kSize - kFrameData;

    // The board commands, class in the high byte.
    enum ECommand : std::uint16_t
    {
        kSetIntensity = 0x0101,
        kSetCalibration = 0x0102,
        kAutoCalibrate = 0x0103,
        kGetBankCount = 0x0201,
        kGetLaserCount = 0x0202,
        kGetIntensity = 0x0203,
        kGetCurrent = 0x0204,
        kGetErrorCount = 0x02FE,
        kGetNextError = 0x02FF,
    };

    CPicLaserSource();

    void RefreshSettings() override;
    std::uint32_t GetRawIntensity(std::uint32_t position) override;
    // Positions above 7 are ignored; only the low 8 bits of the intensity travel.
    void SetRawIntensity(std::uint32_t intensity, std::int32_t position) override;

    bool SetRawIntensity(std::uint8_t bank, std::uint8_t laser, std::uint8_t intensity) override;
    void SetRawIntensityAll(std::uint8_t intensity, std::uint32_t position) override;
    bool SetCalibConst(std::uint8_t bank, std::uint8_t laser, std::uint8_t current,
                       std::uint8_t minimumPower) override;
    bool AutoCalibrate(std::uint8_t bank) override;
    std::uint8_t GetBankCount() override;
    std::uint8_t GetLaserCount(std::uint8_t bank) override;
    std::uint8_t GetLaserIntensity(std::uint8_t bank, std::uint8_t laser) override;
    std::uint8_t GetLaserCurrent(std::uint8_t bank, std::uint8_t laser) override;
    float GetLaserTempC(std::uint8_t bank, std::uint8_t laser) override;
    std::uint8_t GetErrorCount() override;
    std::uint8_t GetError(std::uint8_t& first, std::uint8_t& laser, std::uint8_t& kind) override;
    bool IsLaserBoardReady() override;

    // The message of a board's status for a command.
    static std::string StatusText(std::uint8_t status, std::uint16_t command);
    // A laser-board command with its frame and check byte.
    static DeviceCommand BoardPacket(std::uint8_t address, std::uint16_t command, const std::uint8_t* data,
                                     std::uint8_t length);

protected:
    // The temperature in °C of the laser position's half of the array, from the status.
    virtual double LaserTemperatureC(const IScanlineHeader& header, std::uint32_t position) const;
    virtual const char* SourceFile() const { return "PicLaserSource"; }

private:
    // Exchanges the frame with the board at the address and fails on a status other than 0.
    DeviceCommand Exchange(std::uint8_t address, std::uint16_t command,
                           std::initializer_list<std::uint8_t> data, const std::string& text,
                           const char* sending);
    std::uint8_t ErrorCount(std::uint8_t address, const char* text);
    void UpdateLightOn();

    std::array<std::uint8_t, kPositionCount> m_banks{};
    std::array<std::uint8_t, kPositionCount> m_addresses{};
    std::array<std::uint8_t, kPositionCount> m_intensities{};
};
