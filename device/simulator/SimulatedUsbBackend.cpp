#include "device/simulator/SimulatedUsbBackend.h"

#include <utility>

CSimulatedUsbBackend::CSimulatedUsbBackend() = default;

CSimulatedUsbBackend::~CSimulatedUsbBackend()
{
    Stop();
    // A scanner that outlives the backend must not report its departure to it.
    for (const auto& entry : m_scanners)
    {
        entry.second->SetUnplugHandler(nullptr);
        entry.second->SetRestartHandler(nullptr);
    }
}

UsbHandle CSimulatedUsbBackend::Plug(std::shared_ptr<CScannerSimulator> scanner)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const UsbHandle handle = m_nextHandle++;
    // A scanner that leaves by itself (a detach during a transfer) is reported like one pulled out.
    scanner->SetUnplugHandler([this, handle] { Unplug(handle); });
    // A scanner that restarts leaves the bus and comes back under a new handle.
    scanner->SetRestartHandler(
        [this, handle]
        {
            std::shared_ptr<CScannerSimulator> restarting = GetScanner(handle);
            if (restarting)
            {
                Unplug(handle);
                restarting->Revive();
                Plug(restarting);
            }
        });
    m_scanners.emplace(handle, std::move(scanner));
    if (m_events)
    {
        m_queue.push_back({true, handle});
        m_wake.notify_all();
    }
    return handle;
}

void CSimulatedUsbBackend::Unplug(UsbHandle handle)
{
    std::shared_ptr<CScannerSimulator> scanner;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto found = m_scanners.find(handle);
        if (found == m_scanners.end())
        {
            return;
        }
        scanner = std::move(found->second);
        m_scanners.erase(found);
        if (m_events)
        {
            m_queue.push_back({false, handle});
            m_wake.notify_all();
        }
    }
    scanner->MarkUnplugged();
}

std::shared_ptr<CScannerSimulator> CSimulatedUsbBackend::GetScanner(UsbHandle handle) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_scanners.find(handle);
    return found != m_scanners.end() ? found->second : nullptr;
}

std::vector<UsbHandle> CSimulatedUsbBackend::GetHandles() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<UsbHandle> handles;
    for (const auto& entry : m_scanners)
    {
        handles.push_back(entry.first);
    }
    return handles;
}

std::int32_t CSimulatedUsbBackend::Start(const SUsbMatch& match, IUsbBackendEvents* events)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_events || !events)
    {
        return kUsbErrorBusy;
    }
    m_events = events;
    m_match = match;
    m_stopping = false;
    for (const auto& entry : m_scanners)
    {
        m_queue.push_back({true, entry.first});
    }
    m_eventThread = std::thread(&CSimulatedUsbBackend::EventThread, this);
    return kUsbSuccess;
}

void CSimulatedUsbBackend::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_events)
        {
            return;
        }
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_eventThread.joinable())
    {
        m_eventThread.join();
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_events = nullptr;
    m_queue.clear();
}

void CSimulatedUsbBackend::EventThread()
{
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stopping)
    {
        if (m_queue.empty())
        {
            m_wake.wait(lock);
            continue;
        }
        const SEvent event = m_queue.front();
        m_queue.pop_front();
        IUsbBackendEvents* events = m_events;
        lock.unlock();
        if (event.attached)
        {
            static_cast<void>(events->OnDeviceAttached(event.handle));
        }
        else
        {
            events->OnDeviceDetached(event.handle);
        }
        lock.lock();
    }
}

std::int32_t CSimulatedUsbBackend::SetInterface(UsbHandle handle, std::uint32_t interfaceNumber,
                                                std::uint32_t alternateSetting)
{
    const auto scanner = GetScanner(handle);
    return scanner ? scanner->SetInterface(interfaceNumber, alternateSetting) : kUsbErrorNoDevice;
}

std::int32_t CSimulatedUsbBackend::TransferBulk(UsbHandle handle, std::uint8_t endpoint, std::uint8_t* buffer,
                                                std::uint32_t size, std::uint32_t& transferred,
                                                std::uint32_t timeoutMs)
{
    transferred = 0;
    const std::shared_ptr<CScannerSimulator> scanner = GetScanner(handle);
    if (!scanner)
    {
        return kUsbErrorNoDevice;
    }
    if ((endpoint & 0x80) != 0)
    {
        return scanner->Read(endpoint, buffer, size, transferred, timeoutMs);
    }
    return scanner->Write(endpoint, buffer, size, transferred, timeoutMs);
}

void CSimulatedUsbBackend::CancelTransfers(UsbHandle handle, std::uint8_t pipe)
{
    if (const auto scanner = GetScanner(handle))
    {
        scanner->CancelTransfers(pipe);
    }
}

std::int32_t CSimulatedUsbBackend::ResetDevice(UsbHandle handle)
{
    const auto scanner = GetScanner(handle);
    return scanner ? scanner->Reset() : kUsbErrorNoDevice;
}

std::int32_t CSimulatedUsbBackend::ResetPipe(UsbHandle handle, std::uint8_t pipe)
{
    const auto scanner = GetScanner(handle);
    return scanner ? scanner->ResetPipe(pipe) : kUsbErrorNoDevice;
}

std::int32_t CSimulatedUsbBackend::GetDeviceInfo(UsbHandle handle, SUsbDeviceInfo& info)
{
    const auto scanner = GetScanner(handle);
    if (!scanner)
    {
        return kUsbErrorNoDevice;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    info = SUsbDeviceInfo{};
    info.vendorId = m_match.vendorId;
    info.productId = m_match.productId;
    info.usbVersion = 0x0200;
    info.maxPacketSize0 = 64;
    info.configurationCount = 1;
    info.activeConfiguration = 1;
    info.interfaceCount = 1;
    info.interfaceNumber = 0;
    info.alternateSetting = 1;
    info.endpointCount = 3;
    // Bulk endpoints: commands out and in on pipe 4, the image pipe 2 in.
    info.endpoints = {{0x04, 2, 512, 0}, {0x84, 2, 512, 0}, {0x82, 2, 512, 0}};
    info.description = "Simulated scanner " + scanner->GetSerialNumber();
    return kUsbSuccess;
}
