#pragma once

#include "device/controllers/IScannerPartController.h"

#include <cstdint>
#include <string>

class ORVELLE_API IScannerConfigController : public IScannerPartController
{
public:
    virtual void LoadFirmware(const char* path) = 0;
    virtual void ResetDevice() = 0;
    virtual void ResetPipe(std::uint8_t pipe) = 0;
    virtual std::string GetConfigInfoString(std::string& text) = 0;
    virtual std::uint32_t GetHardwareRevision() = 0;
    virtual std::uint32_t GetFirmwareRevision() = 0;
    virtual void EnableScannerWDT() = 0;
    virtual void ServiceScannerWDT() = 0;
    virtual void SetScannerLogo(std::uint8_t logo) = 0;
    virtual void EnableScannerUpdateLB() = 0;
    virtual void EnableScannerUpdateTT() = 0;
    virtual double GetPowerSupplyVoltage(std::uint32_t supply) = 0;
    virtual double GetMainboardTempK() = 0;
    virtual double GetMainboardTempC() = 0;
    virtual double GetMainboardTempF() = 0;
    virtual void EnablePowerManagement(bool enable) = 0;
};
