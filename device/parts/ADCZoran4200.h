#pragma once

#include "device/parts/ADC.h"

// The front end of the line sensor: offsets 1, 2 and 4 and the three gains, one AFE register each,
// written one at a time. Its three gains are alike (0.99 to 3.94).
class ORVELLE_API CADCZoran4200 : public CADC
{
public:
    // Registers of offsets 1, 2 and 4, then of the red, green and blue gains, and the fixed one.
    static constexpr std::uint8_t kOffsetRegisters[3] = {0x0C, 0x0D, 0x0E};
    static constexpr std::uint8_t kGainRegisters[3] = {0x0F, 0x10, 0x11};
    static constexpr std::uint8_t kFixedRegister = 0x12;
    static constexpr std::uint8_t kFixedValue = 0x3F;

    // Reads all six registers first and keeps them only when every read was accepted.
    void RefreshSettings() override;
    void SendSettings() override;
    void SetGain(float red, float green, float blue) override;

    static float OffsetFromCode(std::uint8_t code);
    static std::uint8_t OffsetCode(float offset);
    static float GainFromCode(std::uint8_t code);
    static std::uint8_t GainCode(float gain);
};
