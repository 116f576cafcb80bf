#pragma once

#include "device/IDevice.h"
#include "device/IScanComm.h"
#include "device/IScannerManagerObserver.h"
#include "device/IUsbDeviceObserver.h"
#include "framework/ui_framework/RefCounted.h"
#include "shared/platform/IPlatformInfiniteLock.h"
#include "shared/system/Error.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CUSBInterface;

ORVELLE_DECLARE_ERROR(CScannerManagerError, CError);

// The process's registry of the scanners attached over USB. The USB interface hands it every
// scanner that arrives and tells it of every one that leaves; a scan comm that restarts its
// scanner (firmware download, reset) announces it first and then waits here until the scanner is
// back, which keeps the device object, its list position and its scanner controller. Attach and
// detach are reported to one observer. One re-entrant lock guards both lists and the count.
class CScannerManager : public IUsbDeviceObserver, public virtual CRefCounted
{
public:
    // Makes the scanner controller of a new device and boots it; returns null for none.
    using ControllerBuilder = std::function<CRefPtr<IRefCounted>(const CRefPtr<IDevice>& device)>;

    // How long a re-attach may take before WaitForReattach gives up, whatever its caller asked.
    static constexpr std::uint32_t kDefaultReattachLimitMs = 60000;
    static constexpr std::uint32_t kReattachPollMs = 250;

    // The process's manager, made on first use over the process's USB interface (which it deletes as
    // it goes), with a reference for the caller.
    static CRefPtr<CScannerManager> Instance();
    // Makes the process's manager over the given USB interface, which stays the caller's and must
    // outlive the manager; fails when a manager exists.
    static CRefPtr<CScannerManager> CreateInstance(CUSBInterface* usbInterface);

    CScannerManager(const CScannerManager&) = delete;
    CScannerManager& operator=(const CScannerManager&) = delete;

    std::uint32_t GetScannerCount() const { return m_count; }
    void SetObserver(IScannerManagerObserver* observer);
    void SetControllerBuilder(ControllerBuilder builder);
    void SetReattachLimit(std::uint32_t ms) { m_reattachLimitMs = ms; }

    void AddScanner(const CRefPtr<IDevice>& device) override;
    void RemoveScanner(const SUsbDetachRecord& record) override;
    void ResetNotify(IScanComm* scanComm);
    // Withdraws a reset notice for a scanner that did not restart after all (it refused the firmware
    // or the reset command), so that it counts as attached again.
    void CancelReset(IScanComm* scanComm);
    void WaitForReattach(IScanComm* scanComm, std::uint32_t timeoutMs);

    CRefPtr<IDevice> GetAttachedScanner(std::int32_t index);
    CRefPtr<IRefCounted> GetAttachedScannerController(std::int32_t index);
    CSerialNmbr GetSerialNumber(std::int32_t index);
    CRefPtr<IDevice> GetAttachedDeviceBySN(const CSerialNmbr& serialNumber);
    CRefPtr<IDevice> GetAttachedDeviceByScanComm(IScanComm* scanComm);
    bool IsInScannerList(const CSerialNmbr& serialNumber);
    bool IsInScannerList(IScanComm* scanComm);
    bool IsInResetPendingList(const CSerialNmbr& serialNumber);
    bool IsInResetPendingList(IScanComm* scanComm);
    void BuildScannerController(const CRefPtr<IDevice>& device);

protected:
    ~CScannerManager() override;

private:
    CScannerManager(CUSBInterface* usbInterface, bool ownsInterface);

    static std::uint32_t NotificationThreadProc(void* argument);
    // Tells the observer, on a thread of its own, that the scanner with this serial number attached.
    void StartAttachedNotification(const CSerialNmbr& serialNumber);
    void NotifyAttached(const CSerialNmbr& serialNumber);
    // Index in the list of the first device whose serial number (or scan comm) matches; -1 for none.
    static std::int32_t Find(const std::vector<CRefPtr<IDevice>>& list, const CSerialNmbr& serialNumber);
    static std::int32_t Find(const std::vector<CRefPtr<IDevice>>& list, IScanComm* scanComm);
    // Drops the link from a device object that is not kept to its scan comm, which holds the device
    // in turn.
    static void Discard(const CRefPtr<IDevice>& device);
    // True while the scan comm's device is attached and not waiting for its re-attach.
    bool IsBack(IScanComm* scanComm);

    CUSBInterface* m_usbInterface;
    bool m_ownsInterface;
    std::vector<CRefPtr<IDevice>> m_attached;
    std::vector<CRefPtr<IDevice>> m_resetPending;
    std::atomic<std::uint32_t> m_count{0};
    std::atomic<IScannerManagerObserver*> m_observer{nullptr};
    ControllerBuilder m_controllerBuilder;
    std::atomic<std::uint32_t> m_reattachLimitMs{kDefaultReattachLimitMs};
    std::unique_ptr<IPlatformInfiniteLock> m_lock;
};
