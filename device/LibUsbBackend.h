#pragma once

#include "device/IUsbBackend.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

struct libusb_context;
struct libusb_device;
struct libusb_transfer;

// The USB backend of real scanners, over libusb-1.0. Arrivals and departures come from libusb's
// hot-plug notifications (or, where the system offers none, a rescan once a second); a device is
// opened on its first use and closed once it has left and its last transfer has ended. Transfers
// run asynchronously on libusb's event thread, so that CancelTransfers can end a waiting one.
class CLibUsbBackend : public IUsbBackend
{
public:
    CLibUsbBackend();
    ~CLibUsbBackend() override;

    std::int32_t Start(const SUsbMatch& match, IUsbBackendEvents* events) override;
    void Stop() override;
    std::int32_t SetInterface(UsbHandle handle, std::uint32_t interfaceNumber,
                              std::uint32_t alternateSetting) override;
    std::int32_t TransferBulk(UsbHandle handle, std::uint8_t endpoint, std::uint8_t* buffer,
                              std::uint32_t size, std::uint32_t& transferred,
                              std::uint32_t timeoutMs) override;
    void CancelTransfers(UsbHandle handle, std::uint8_t pipe) override;
    std::int32_t ResetDevice(UsbHandle handle) override;
    std::int32_t ResetPipe(UsbHandle handle, std::uint8_t pipe) override;
    std::int32_t GetDeviceInfo(UsbHandle handle, SUsbDeviceInfo& info) override;

    // The status of a libusb error code.
    static std::int32_t StatusOf(int libusbError);

private:
    struct SDevice;
    struct STransfer;

    // libusb's callbacks.
    friend struct SLibUsbCallbacks;
    static void TransferDone(libusb_transfer* transfer);
    void EventThread();
    void Arrived(libusb_device* device);
    void Left(libusb_device* device);
    void Rescan();
    // The device of a handle, opened on first use; null when it has left.
    std::shared_ptr<SDevice> Open(UsbHandle handle, std::int32_t& status);

    libusb_context* m_context = nullptr;
    SUsbMatch m_match;
    IUsbBackendEvents* m_events = nullptr;
    bool m_hotplug = false;
    int m_hotplugHandle = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_eventThread;

    std::mutex m_lock;
    std::map<UsbHandle, std::shared_ptr<SDevice>> m_devices;
    UsbHandle m_nextHandle = 1;
    std::condition_variable m_transferDone;
};
