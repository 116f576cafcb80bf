#pragma once

#include "device/parts/ImageSensor.h"

#include <array>
#include <utility>

// The area camera (sensor ID 3). Besides IMAGER_SET it writes its window and exposure registers,
// six (value, address) pairs per register command, and reads the exposure back from them.
class ORVELLE_API COmnivision3620 : public CImageSensor
{
public:
    static constexpr std::uint8_t kUnusedRegister = 0xFF;
    // Exposure lines per unit of exposure time in the reduced imaging modes.
    static constexpr double kLinesPerTime = 1.53125;

    COmnivision3620();

    void RefreshSettings() override;
    void SendSettings() override;
    std::uint8_t GetCameraRegisterValue(std::uint8_t reg, std::uint32_t sensorIndex) override;
    void SetCameraRegisterValue(std::uint8_t reg, std::uint8_t value, std::uint32_t sensorIndex) override;
    void GetDefaultROI(std::int32_t& x1, std::int32_t& y1, std::int32_t& x2, std::int32_t& y2) override;

    // A register command with up to six (address, value) pairs; the rest are marked unused.
    static DeviceCommand RegisterPacket(std::uint8_t code, std::uint32_t sensorIndex,
                                        std::initializer_list<std::pair<std::uint8_t, std::uint32_t>> pairs);
};
