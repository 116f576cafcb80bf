#pragma once

#include "device/parts/IScannerPart.h"

#include <cstdint>

// The scanner's board-level settings and readings: the watchdog, the front logo, the update
// enables of the light bar and the turntable, the power supplies and the mainboard temperature.
class ORVELLE_API IScannerConfig : public IScannerPart
{
public:
    // Supplies 0 to 3, in volts.
    virtual double GetPowerSupplyVoltage(std::uint32_t supply) = 0;
    virtual double GetMainboardTempK() = 0;
    // The scanner manages its power by itself; kept for the callers.
    virtual void EnablePowerManagement(bool enable);
    virtual void EnableScannerWDT() = 0;
    virtual void ServiceScannerWDT() = 0;
    virtual void SetScannerLogo(std::uint8_t logo) = 0;
    virtual void EnableScannerUpdateLB() = 0;
    virtual void EnableScannerUpdateTT() = 0;
};
