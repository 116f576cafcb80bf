#pragma once

// A scan comm talking to a simulated scanner through the USB interface, and an image listener that
// records what the read thread hands it.

#include "device/USBInterface.h"
#include "device/USBScanComm.h"
#include "device/simulator/SimulatedUsbBackend.h"
#include "shared/system/tests/RaisedError.h"
#include "shared/system/tests/TestRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// True when some error of the chain carries the text in its message.
inline bool ChainHas(const CError* error, const std::string& text)
{
    for (const std::string& message : MessageChain(error))
    {
        if (message.find(text) != std::string::npos)
        {
            return true;
        }
    }
    return false;
}

inline bool ChainHas(const SHandledError& error, const std::string& text)
{
    return std::any_of(error.chain.begin(), error.chain.end(),
                       [&](const std::string& message) { return message.find(text) != std::string::npos; });
}

// Polls the condition until it holds or the time is up.
template <class Condition> bool Eventually(Condition condition, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class CRecordingListener : public IImageDataListener, public virtual CRefCounted
{
public:
    explicit CRecordingListener(std::uint32_t capacity = 5, float fillRatio = 0.0f)
        : m_capacity(capacity), m_fillRatio(fillRatio)
    {
    }

    CRefPtr<IRawImageData> GetImage(std::int32_t timeoutMs) override
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_images.empty(); });
        if (m_images.empty())
        {
            return nullptr;
        }
        CRefPtr<IRawImageData> image = m_images.front();
        m_images.pop_front();
        return image;
    }
    float GiveImage(const CRefPtr<IRawImageData>& image) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_images.push_back(image);
        ++m_given;
        m_changed.notify_all();
        return m_fillRatio;
    }
    void EmptyList() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_images.clear();
    }
    void SetMaxImages(std::uint32_t limit) override { m_capacity = limit; }
    std::uint32_t GetMaxImages() override { return m_capacity; }
    bool IsProducerActive() override { return m_active; }
    void SetProducerActive(bool active) override { m_active = active; }
    std::uint32_t GetImageCount() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return static_cast<std::uint32_t>(m_images.size());
    }
    std::uint32_t GetDroppedCount() override { return 0; }
    std::uint32_t GetGivenCount() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_given;
    }
    void SetPollPeriod(std::uint32_t ms) override { m_pollPeriod = ms; }
    void SetMemoryPool(const CRefPtr<CMemoryPool>& pool) override { m_pool = pool; }

    std::uint32_t PollPeriod() const { return m_pollPeriod; }
    CRefPtr<CMemoryPool> Pool() const { return m_pool; }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<CRefPtr<IRawImageData>> m_images;
    std::uint32_t m_capacity;
    float m_fillRatio;
    std::atomic<bool> m_active{false};
    std::uint32_t m_given = 0;
    std::uint32_t m_pollPeriod = 0;
    CRefPtr<CMemoryPool> m_pool;
};

// Counts the scanners the USB interface has identified and handed on, keeping none of them.
class CCountingDeviceObserver : public IUsbDeviceObserver
{
public:
    void AddScanner(const CRefPtr<IDevice>& device) override
    {
        // The device and its comm hold each other: the link is cut so that both go.
        device->SetScanComm(nullptr);
        ++m_added;
    }
    void RemoveScanner(const SUsbDetachRecord&) override {}
    std::int32_t Added() const { return m_added; }

private:
    std::atomic<std::int32_t> m_added{0};
};

class CScanCommFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto backend = std::make_unique<CSimulatedUsbBackend>();
        m_backend = backend.get();
        m_scanner = std::make_shared<CScannerSimulator>();
        m_handle = m_backend->Plug(m_scanner);
        m_interface = std::make_unique<CUSBInterface>(std::move(backend), SUsbMatch{0x1234, 1});
        // The interface identifies the scanner as it arrives; the tests start once it is done.
        m_interface->SetDeviceObserver(&m_identified);
        ASSERT_TRUE(Eventually([this] { return m_identified.Added() == 1; }));
        m_scanner->ClearCommandLog();
        auto record = std::make_unique<SUsbDeviceRecord>();
        record->handle = m_handle;
        m_comm = new CUSBScanComm(m_interface.get(), std::move(record));
        m_comm->SetAttached(true);
    }

    void TearDown() override
    {
        if (m_comm)
        {
            m_comm->Stop(2000);
        }
        m_comm = nullptr;
        if (m_interface)
        {
            m_interface->SetDeviceObserver(nullptr);
        }
        m_interface.reset();
    }

    CScopedTestRegistry m_registry;
    CCountingDeviceObserver m_identified;
    CSimulatedUsbBackend* m_backend = nullptr;
    std::shared_ptr<CScannerSimulator> m_scanner;
    UsbHandle m_handle = 0;
    std::unique_ptr<CUSBInterface> m_interface;
    CRefPtr<CUSBScanComm> m_comm;
};
