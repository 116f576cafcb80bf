#pragma once

#include "device/parts/IAnalogDigitalConverter.h"

// The front end with no settings of its own (revision 1): it refuses RefreshSettings and
// SendSettings and offers the single-register access the other converters share.
class ORVELLE_API CADC : public IAnalogDigitalConverter
{
public:
    static constexpr std::uint8_t CMD_AFEREGSET = 0x3A;
    static constexpr std::uint8_t CMD_AFEREGGET = 0x3B;
    static constexpr std::size_t kRegisterOffset = 8;
    static constexpr std::size_t kValueOffset = 9;

    void RefreshSettings() override;
    void SendSettings() override;
    std::uint8_t GetCameraRegisterValue(std::uint32_t reg) override;
    void SetRegisterValue(std::uint32_t reg, std::uint32_t value) override;

    static DeviceCommand RegisterPacket(std::uint8_t code, std::uint32_t reg, std::uint32_t value);
};
