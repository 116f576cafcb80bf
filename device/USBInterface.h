#pragma once

#include "device/IUsbBackend.h"
#include "device/IUsbDeviceObserver.h"
#include "shared/system/Error.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class IDevice;

ORVELLE_DECLARE_ERROR(CUSBInterfaceError, CError);

// The program's one door to USB. It starts the backend for the scanner's vendor and product id,
// builds a scan comm and a device for every scanner that arrives and hands it to the observer,
// tells the observer of every scanner that leaves, and carries out the transfers and resets the
// scan comms ask for. Arrivals and departures are handled on short platform threads of their own,
// so the backend's thread is never held up.
class CUSBInterface : public IUsbBackendEvents
{
public:
    // Settings (under Software\Varnholt\Orvelle\Scanner) and their environment overrides.
    static constexpr const char* kBackendSetting = "UsbBackend";
    static constexpr const char* kBackendEnvironment = "ORVELLE_SCANNER_BACKEND";
    static constexpr const char* kVendorIdSetting = "UsbVendorId";
    static constexpr const char* kVendorIdEnvironment = "ORVELLE_SCANNER_VENDOR_ID";
    static constexpr const char* kProductIdSetting = "UsbProductId";
    static constexpr const char* kProductIdEnvironment = "ORVELLE_SCANNER_PRODUCT_ID";
    // How long the destructor waits for attach and detach threads still running.
    static constexpr std::int32_t kThreadWaitMs = 5000;

    // The process's interface, created once under a lock with the backend the settings name.
    static CUSBInterface* Instance();
    // Deletes the process's interface (the scanner manager does this as it goes).
    static void DestroyInstance();
    // The backend the settings name: the libusb one unless "simulator" is set.
    static std::unique_ptr<IUsbBackend> CreateConfiguredBackend();
    static SUsbMatch ConfiguredMatch();

    // Starts the backend (InitializeDriver).
    CUSBInterface(std::unique_ptr<IUsbBackend> backend, const SUsbMatch& match);
    CUSBInterface(const CUSBInterface&) = delete;
    CUSBInterface& operator=(const CUSBInterface&) = delete;
    ~CUSBInterface() override;

    void InitializeDriver();
    void BulkRead(UsbHandle handle, std::uint8_t pipe, std::uint8_t* buffer, std::uint32_t size,
                  std::uint32_t& transferred, std::uint32_t timeoutMs);
    void BulkWrite(UsbHandle handle, std::uint8_t pipe, const std::uint8_t* buffer, std::uint32_t size,
                   std::uint32_t& transferred, std::uint32_t timeoutMs);
    // Ends the transfers waiting on the pipe, so that a thread inside one can stop.
    void CancelTransfers(UsbHandle handle, std::uint8_t pipe);
    void Reset(UsbHandle handle);
    void ResetPipe(UsbHandle handle, std::uint8_t pipe);
    SUsbDeviceInfo GetDeviceInfo(UsbHandle handle);

    // Scanners that arrived before an observer was set are handed to it now.
    void SetDeviceObserver(IUsbDeviceObserver* observer);
    IUsbBackend& GetBackend() { return *m_backend; }

    bool OnDeviceAttached(UsbHandle handle) override { return DeviceAttach(handle); }
    void OnDeviceDetached(UsbHandle handle) override { DeviceDetach(handle); }
    bool DeviceAttach(UsbHandle handle);
    void DeviceDetach(UsbHandle handle);
    void DeviceAttachThread(UsbHandle handle);
    void DeviceDetachThread(UsbHandle handle);

private:
    static std::uint32_t NotificationThreadProc(void* argument);
    bool StartNotificationThread(bool attach, UsbHandle handle);
    [[noreturn]] void FailDriverCall(int line, const char* call, std::int32_t status);

    std::unique_ptr<IUsbBackend> m_backend;
    SUsbMatch m_match;
    bool m_started = false;

    std::mutex m_lock;
    std::condition_variable m_threadsDone;
    std::int32_t m_runningThreads = 0;
    IUsbDeviceObserver* m_observer = nullptr;
    // Devices that arrived while there was no observer.
    std::vector<CRefPtr<IDevice>> m_unclaimed;
};
