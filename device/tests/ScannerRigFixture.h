#pragma once

// Simulated scanners on a simulated USB bus, the USB interface over it and the process's scanner
// manager, with an observer that records what the manager reports.

#include "device/ScannerManager.h"
#include "device/USBScanComm.h"
#include "device/tests/ScanCommFixture.h"

#include <atomic>
#include <string>
#include <vector>

class CRecordingScannerObserver : public IScannerManagerObserver
{
public:
    void OnScannerAttached(const CSerialNmbr& serialNumber) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_attached.emplace_back(serialNumber.GetText());
        m_changed.notify_all();
    }
    void OnScannerDetached() override { ++m_detached; }

    std::vector<std::string> Attached()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_attached;
    }
    bool WaitForAttached(std::size_t count, int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return m_attached.size() >= count; });
    }
    std::int32_t Detached() const { return m_detached; }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_attached;
    std::atomic<std::int32_t> m_detached{0};
};

class CScannerRigFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto backend = std::make_unique<CSimulatedUsbBackend>();
        m_backend = backend.get();
        m_interface = std::make_unique<CUSBInterface>(std::move(backend), SUsbMatch{0x1234, 1});
        m_manager = CScannerManager::CreateInstance(m_interface.get());
        m_manager->SetObserver(&m_observer);
    }

    void TearDown() override
    {
        if (m_manager)
        {
            m_manager->SetObserver(nullptr);
            // Attached notifications still under way hold the manager; it must go before the bus.
            EXPECT_TRUE(Eventually([this] { return m_manager->GetRefCount() == 1; }));
            m_manager = nullptr;
        }
        m_interface.reset();
    }

    // Plugs a scanner in and waits until the manager lists it.
    std::shared_ptr<CScannerSimulator> Plug(const std::string& serial, std::uint16_t revision = 0x200)
    {
        auto scanner = std::make_shared<CScannerSimulator>(serial, revision);
        const std::uint32_t before = m_manager->GetScannerCount();
        m_backend->Plug(scanner);
        EXPECT_TRUE(Eventually([&] { return m_manager->GetScannerCount() > before; }));
        return scanner;
    }

    CRefPtr<CUSBScanComm> CommAt(std::int32_t index)
    {
        CRefPtr<IScanComm> comm = m_manager->GetAttachedScanner(index)->GetScanComm();
        auto* usbComm = dynamic_cast<CUSBScanComm*>(comm.Get());
        if (usbComm)
        {
            usbComm->AddRef();
        }
        return CRefPtr<CUSBScanComm>(usbComm);
    }

    CScopedTestRegistry m_registry;
    CRecordingScannerObserver m_observer;
    CSimulatedUsbBackend* m_backend = nullptr;
    std::unique_ptr<CUSBInterface> m_interface;
    CRefPtr<CScannerManager> m_manager;
};
