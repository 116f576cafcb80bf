#pragma once

#include "device/parts/IScannerConfig.h"

// The configuration block of every revision: the settings travel in the configuration command (a
// 32-bit value in bytes 8 to 11, no reply), the readings come from the status.
class ORVELLE_API CScannerConfig : public IScannerConfig
{
public:
    static constexpr std::uint8_t kCmdConfig = 0x36;
    static constexpr std::size_t kValueOffset = 8;
    // Fixed codes of the device protocol, apart from each other and from the other values.
    static constexpr std::uint32_t kWatchdogEnable = 0xA55A;
    static constexpr std::uint32_t kWatchdogService = 0x5AA5;
    static constexpr std::uint32_t kUpdateLightBar = 0x20;
    static constexpr std::uint32_t kUpdateTurntable = 0x10;

    double GetPowerSupplyVoltage(std::uint32_t supply) override;
    double GetMainboardTempK() override;
    void EnableScannerWDT() override;
    void ServiceScannerWDT() override;
    void SetScannerLogo(std::uint8_t logo) override;
    void EnableScannerUpdateLB() override;
    void EnableScannerUpdateTT() override;

private:
    void SendConfig(std::uint32_t value, const char* text, const char* method, int line);
};
