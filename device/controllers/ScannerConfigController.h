#pragma once

#include "device/IDeviceCommandMonitor.h"
#include "device/controllers/IScannerConfigController.h"
#include "device/parts/IScannerConfig.h"
#include "framework/ui_framework/RefCounted.h"
#include "shared/platform/IPlatformInfiniteLock.h"

#include <cstdint>
#include <memory>

// The scanner's board: firmware loading, reset and USB description through the scan comm, and the
// configuration part (watchdog, logo, update switches, supplies, mainboard temperature). Every
// operation runs under the controller's re-entrant lock.
class ORVELLE_API CScannerConfigController : public IScannerConfigController, public virtual CRefCounted
{
public:
    static constexpr std::int32_t kStopReadThreadTimeoutMs = 10000;

    CScannerConfigController(std::uint32_t revision, const CRefPtr<IDeviceCommandMonitor>& monitor);
    ~CScannerConfigController() override;

    void BasicTest(TestReport& report) override;
    void ExpandedTest(std::int32_t argument, TestReport& report) override;
    void Initialize() override;
    void Shutdown() override;
    void SetCalibration(const CRefPtr<IScannerCalibration>& calibration) override;

    void LoadFirmware(const char* path) override;
    void ResetDevice() override;
    void ResetPipe(std::uint8_t pipe) override;
    std::string GetConfigInfoString(std::string& text) override;
    // The revision the part was made for.
    std::uint32_t GetHardwareRevision() override;
    // The firmware version the scanner reported when it was identified (its first version word).
    std::uint32_t GetFirmwareRevision() override;
    void EnableScannerWDT() override;
    void ServiceScannerWDT() override;
    void SetScannerLogo(std::uint8_t logo) override;
    void EnableScannerUpdateLB() override;
    void EnableScannerUpdateTT() override;
    double GetPowerSupplyVoltage(std::uint32_t supply) override;
    double GetMainboardTempK() override;
    double GetMainboardTempC() override;
    double GetMainboardTempF() override;
    void EnablePowerManagement(bool enable) override;

private:
    // The part, checked: missing, it raises the null-pointer error.
    IScannerConfig& Part() const;
    // The monitor's scan comm, checked the same way.
    CRefPtr<IScanComm> ScanComm() const;

    CRefPtr<IScannerConfig> m_config;
    CRefPtr<IDeviceCommandMonitor> m_monitor;
    std::uint32_t m_revision = 0;
    std::unique_ptr<IPlatformInfiniteLock> m_lock;
};
