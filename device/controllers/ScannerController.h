#pragma once

#include "device/DeviceCommandMonitor.h"
#include "device/IScanComm.h"
#include "device/controllers/IScannerController.h"
#include "framework/ui_framework/RefCounted.h"
#include "shared/platform/IPlatformInfiniteLock.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CScannerController : public IScannerController, public virtual CRefCounted
{
public:
    static constexpr std::uint8_t kTurntableMotor = 7;
    static constexpr std::uint8_t kTurntable2Motor = 6;
    static constexpr std::uint32_t kWaitStepMs = 100;
    static constexpr std::int32_t kStopReadThreadTimeoutMs = 10000;
    static constexpr double kHeatedLensFanThresholdF = 75.0;
    static constexpr double kFanThresholdF = 92.0;
    // Device queries.
    static constexpr std::uint8_t kCmdVersions = 55;
    static constexpr std::uint8_t kCmdBlock40 = 40;
    static constexpr std::uint8_t kCmdBlock41 = 41;
    static constexpr std::uint8_t kCmdBlock42 = 42;
    static constexpr std::uint8_t kCmdBlock43 = 43;
    static constexpr std::uint8_t kCmdFirmwareLog = 60;
    static constexpr std::uint8_t kCmdDeviceWord = 61;

    // The revisions this controller boots.
    static bool IsSupportedRevision(std::uint32_t revision);

    CScannerController(const CRefPtr<IScanComm>& comm, std::uint32_t revision);
    ~CScannerController() override;

    void BootUp(bool downloadFirmware, bool enableWatchdog) override;
    CRefPtr<IPandriveController> GetPandriveController() override;
    CRefPtr<IColorFilterController> GetColorFilterController() override;
    CRefPtr<ICameraController> GetCameraController() override;
    CRefPtr<ILaserArrayController> GetLaserArrayController() override;
    CRefPtr<IDiffuseSourceController> GetDiffuseSourceController() override;
    CRefPtr<ITurntableController> GetTurntableController() override;
    CRefPtr<ITurntableController> GetTurntable2Controller() override;
    CRefPtr<IPersistentStoreController> GetPersistentStoreController() override;
    CRefPtr<IScannerConfigController> GetScannerConfigController() override;
    CRefPtr<IFanController> GetFanController() override;
    void Shutdown() override;
    std::uint32_t GetHardwareRevision() override;
    std::uint32_t GetFirmwareVersions(std::uint32_t& arm, std::uint32_t& scanner, std::uint32_t& steppers,
                                      std::uint32_t& dsp) override;
    void QueryPairs(std::uint32_t values[6]) override;
    std::uint32_t QueryWords(std::uint32_t values[3]) override;
    std::uint32_t QueryBlock40(std::uint32_t values[5]) override;
    std::uint32_t QueryBlock43(std::uint32_t values[5]) override;
    std::uint32_t QueryBlock41(std::uint32_t values[5]) override;
    std::uint32_t QueryBlock42(std::uint32_t values[5]) override;
    std::uint32_t GetDeviceInfoWord() override;
    float TestUsbTransferRate() override;
    std::int32_t WaitForTurntableReady(std::uint32_t timeoutMs) override;
    std::int32_t WaitForTurntable2Ready(std::uint32_t timeoutMs) override;
    std::int32_t WaitForLaserBoardReady(std::uint32_t timeoutMs) override;
    std::string FirmwarePathName(const char* suffix) override;
    void DownloadFwApp() override;
    void ResetScanner() override;
    void SetDepthRange(std::int32_t range) override;
    void StartFirmwareLogging(const char* path) override;
    void StopFirmwareLogging() override;
    void EnableCommandLog(bool enable, const char* fileName) override;
    void EnableThermalManagement(bool enable) override;
    std::unique_ptr<std::uint8_t[]> ReadDeviceMemory(std::uint32_t& address, std::uint32_t& length,
                                                     std::uint8_t target, std::uint8_t kind) override;
    void WriteDeviceMemory(std::uint32_t address, std::uint32_t length, const std::uint8_t* data,
                           std::uint8_t target, std::uint8_t kind, std::uint8_t unused) override;
    void SendFirmwareLogCommand(std::uint32_t value) override;
    std::uint32_t QueryDeviceWord() override;

private:
    struct SParts;

    void BuildParts();
    void UpdateFirmware(bool enableWatchdog);
    // The reply of a command without parameters; a failed exchange or a refused reply is thrown, so
    // no number is taken from it.
    DeviceCommand Query(std::uint8_t type);
    std::uint32_t QueryBlock(std::uint8_t type, std::uint32_t values[5]);
    static std::int32_t WaitForTurntable(CRefPtr<ITurntableController> turntable, std::uint32_t timeoutMs,
                                         const char* context);
    CRefPtr<IScanComm> Comm() const;

    std::unique_ptr<SParts> m_parts;
    CRefPtr<IScanComm> m_comm;
    CRefPtr<CDeviceCommandMonitor> m_monitor;
    std::atomic<std::uint32_t> m_revision{0};
    std::atomic<bool> m_booted{false};
    std::atomic<bool> m_firmwareLoaded{false};
    std::unique_ptr<IPlatformInfiniteLock> m_lock;
};
