#pragma once

#include "compat/Export.h"
#include "device/controllers/ICameraController.h"
#include "device/controllers/IColorFilterController.h"
#include "device/controllers/IDiffuseSourceController.h"
#include "device/controllers/IFanController.h"
#include "device/controllers/ILaserArrayController.h"
#include "device/controllers/IPandriveController.h"
#include "device/controllers/IPersistentStoreController.h"
#include "device/controllers/IScannerConfigController.h"
#include "device/controllers/ITurntableController.h"
#include "framework/ui_framework/RefPtr.h"

#include <cstdint>
#include <memory>
#include <string>

// One attached scanner as a whole: boots it by hardware revision into one controller per part,
// brings its boot code and firmware up to date, and offers shutdown, reset, waits and raw queries.
class ORVELLE_API IScannerController : public virtual IRefCounted
{
public:
    virtual void BootUp(bool downloadFirmware, bool enableWatchdog) = 0;
    virtual CRefPtr<IPandriveController> GetPandriveController() = 0;
    virtual CRefPtr<IColorFilterController> GetColorFilterController() = 0;
    virtual CRefPtr<ICameraController> GetCameraController() = 0;
    virtual CRefPtr<ILaserArrayController> GetLaserArrayController() = 0;
    virtual CRefPtr<IDiffuseSourceController> GetDiffuseSourceController() = 0;
    virtual CRefPtr<ITurntableController> GetTurntableController() = 0;
    virtual CRefPtr<ITurntableController> GetTurntable2Controller() = 0;
    virtual CRefPtr<IPersistentStoreController> GetPersistentStoreController() = 0;
    virtual CRefPtr<IScannerConfigController> GetScannerConfigController() = 0;
    virtual CRefPtr<IFanController> GetFanController() = 0;
    virtual void Shutdown() = 0;
    virtual std::uint32_t GetHardwareRevision() = 0;
    // ARM, scanner, steppers, DSP; returns the last.
    virtual std::uint32_t GetFirmwareVersions(std::uint32_t& arm, std::uint32_t& scanner,
                                              std::uint32_t& steppers, std::uint32_t& dsp) = 0;
    virtual void QueryPairs(std::uint32_t values[6]) = 0;
    virtual std::uint32_t QueryWords(std::uint32_t values[3]) = 0;
    virtual std::uint32_t QueryBlock40(std::uint32_t values[5]) = 0;
    virtual std::uint32_t QueryBlock43(std::uint32_t values[5]) = 0;
    virtual std::uint32_t QueryBlock41(std::uint32_t values[5]) = 0;
    virtual std::uint32_t QueryBlock42(std::uint32_t values[5]) = 0;
    virtual std::uint32_t GetDeviceInfoWord() = 0;
    virtual float TestUsbTransferRate() = 0;
    // 0 once ready, -1 when the time-out passed first.
    virtual std::int32_t WaitForTurntableReady(std::uint32_t timeoutMs) = 0;
    virtual std::int32_t WaitForTurntable2Ready(std::uint32_t timeoutMs) = 0;
    virtual std::int32_t WaitForLaserBoardReady(std::uint32_t timeoutMs) = 0;
    virtual std::string FirmwarePathName(const char* suffix) = 0;
    virtual void DownloadFwApp() = 0;
    virtual void ResetScanner() = 0;
    virtual void SetDepthRange(std::int32_t range) = 0;
    virtual void StartFirmwareLogging(const char* path) = 0;
    virtual void StopFirmwareLogging() = 0;
    virtual void EnableCommandLog(bool enable, const char* fileName) = 0;
    virtual void EnableThermalManagement(bool enable) = 0;
    // The address and length are updated from the reply; an empty result means no data.
    virtual std::unique_ptr<std::uint8_t[]> ReadDeviceMemory(std::uint32_t& address, std::uint32_t& length,
                                                             std::uint8_t target, std::uint8_t kind) = 0;
    virtual void WriteDeviceMemory(std::uint32_t address, std::uint32_t length, const std::uint8_t* data,
                                   std::uint8_t target, std::uint8_t kind, std::uint8_t unused) = 0;
    virtual void SendFirmwareLogCommand(std::uint32_t value) = 0;
    virtual std::uint32_t QueryDeviceWord() = 0;
};
