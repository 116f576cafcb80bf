#pragma once

#include "device/IUsbBackend.h"
#include "device/simulator/ScannerSimulator.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

// The USB backend of simulated scanners: scanners are plugged in and pulled out by calls, and the
// arrivals and departures reach the events on a thread of the backend, as a driver reports them.
class CSimulatedUsbBackend : public IUsbBackend
{
public:
    CSimulatedUsbBackend();
    ~CSimulatedUsbBackend() override;

    // Plugs a scanner in; its handle, valid until it is pulled out.
    UsbHandle Plug(std::shared_ptr<CScannerSimulator> scanner);
    // Pulls a scanner out: its transfers end with kUsbErrorNoDevice and the detach is reported.
    void Unplug(UsbHandle handle);
    std::shared_ptr<CScannerSimulator> GetScanner(UsbHandle handle) const;
    // The handles plugged in now, in the order they came.
    std::vector<UsbHandle> GetHandles() const;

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

private:
    struct SEvent
    {
        bool attached;
        UsbHandle handle;
    };

    void Post(bool attached, UsbHandle handle);
    void EventThread();

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::map<UsbHandle, std::shared_ptr<CScannerSimulator>> m_scanners;
    UsbHandle m_nextHandle = 1;
    IUsbBackendEvents* m_events = nullptr;
    SUsbMatch m_match;
    std::deque<SEvent> m_queue;
    bool m_stopping = false;
    std::thread m_eventThread;
};
