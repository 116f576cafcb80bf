#pragma once

#include "device/parts/ADC.h"

// The front end behind the area camera, on the camera's register bus: green is the master gain,
// red and blue are relative to it, offsets travel as sign and magnitude.
class ORVELLE_API COmni3620ADC : public CADC
{
public:
    static constexpr std::uint8_t kGreenRegister = 0x00;
    static constexpr std::uint8_t kBlueRegister = 0x01;
    static constexpr std::uint8_t kRedRegister = 0x02;
    // Offsets 1 to 4.
    static constexpr std::uint8_t kOffsetRegisters[4] = {0x23, 0x22, 0x21, 0x20};

    // Reads gains and offsets first and keeps them only when both reads were accepted.
    void RefreshSettings() override;
    void SendSettings() override;

    static float MasterGainFromCode(std::uint8_t code);
    static std::uint8_t MasterGainCode(float gain);
    static float RelativeGainFromCode(std::uint8_t code);
    static std::uint8_t RelativeGainCode(float gain);
    static float OffsetFromCode(std::uint8_t code);
    static std::uint8_t OffsetCode(float offset);
};
