#include "device/LibUsbBackend.h"
#include "device/tests/ScanCommFixture.h"
#include "shared/platform/tests/ScratchEnvironment.h"

#include <cstdlib>
#include <set>
#include <vector>

namespace
{
class CRecordingObserver : public IUsbDeviceObserver
{
public:
    ~CRecordingObserver() override
    {
        // A device and its comm hold each other: the link is cut so that both go.
        for (const CRefPtr<IDevice>& device : m_added)
        {
            device->SetScanComm(nullptr);
        }
    }
    void AddScanner(const CRefPtr<IDevice>& device) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_added.push_back(device);
    }
    void RemoveScanner(const SUsbDetachRecord& record) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_removed.push_back(record.handle);
    }
    std::vector<CRefPtr<IDevice>> Added()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_added;
    }
    std::vector<UsbHandle> Removed()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_removed;
    }

private:
    std::mutex m_lock;
    std::vector<CRefPtr<IDevice>> m_added;
    std::vector<UsbHandle> m_removed;
};

UsbHandle HandleOf(const CRefPtr<IDevice>& device)
{
    return device->GetScanComm()->GetDeviceRecord()->handle;
}

// A backend whose start fails, as a missing driver does.
class CBrokenBackend : public CSimulatedUsbBackend
{
public:
    std::int32_t Start(const SUsbMatch&, IUsbBackendEvents*) override { return kUsbErrorAccess; }
};

class CEnvironmentVariable
{
public:
    CEnvironmentVariable(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
        {
            m_old = old;
            m_had = true;
        }
        setenv(name, value, 1);
    }
    ~CEnvironmentVariable()
    {
        if (m_had)
        {
            setenv(m_name, m_old.c_str(), 1);
        }
        else
        {
            unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};
} // namespace

class USBInterfaceTest : public ::testing::Test
{
protected:
    CScopedTestRegistry m_registry;
};

TEST_F(USBInterfaceTest, HandsArrivingAndLeavingScannersToTheObserver)
{
    auto backend = std::make_unique<CSimulatedUsbBackend>();
    CSimulatedUsbBackend* simulated = backend.get();
    const UsbHandle early = simulated->Plug(std::make_shared<CScannerSimulator>("SIM-EARLY"));
    CUSBInterface usb(std::move(backend), SUsbMatch{0x1234, 1});
    CRecordingObserver observer;
    // A scanner present before anyone listens is kept for the observer.
    ASSERT_TRUE(Eventually(
        [&]
        {
            usb.SetDeviceObserver(&observer);
            return !observer.Added().empty();
        }));
    EXPECT_EQ(HandleOf(observer.Added()[0]), early);

    const UsbHandle late = simulated->Plug(std::make_shared<CScannerSimulator>("SIM-LATE"));
    ASSERT_TRUE(Eventually([&] { return observer.Added().size() == 2; }));
    const CRefPtr<IDevice> device = observer.Added()[1];
    EXPECT_EQ(HandleOf(device), late);
    EXPECT_EQ(device->GetScanComm()->GetUSBInterface(), &usb);
    EXPECT_EQ(device->GetScanComm()->GetDeviceRecord()->alternateSetting, 1u);

    simulated->Unplug(late);
    ASSERT_TRUE(Eventually([&] { return observer.Removed().size() == 1; }));
    EXPECT_EQ(observer.Removed()[0], late);

    // Plugged in again, the scanner comes back under a new handle.
    const UsbHandle again = simulated->Plug(std::make_shared<CScannerSimulator>("SIM-LATE"));
    ASSERT_TRUE(Eventually([&] { return observer.Added().size() == 3; }));
    EXPECT_NE(again, late);
    EXPECT_EQ(HandleOf(observer.Added()[2]), again);
    // Every departure is told, also of a scanner the observer never saw.
    usb.DeviceDetach(999);
    EXPECT_TRUE(Eventually([&] { return observer.Removed().size() == 2 && observer.Removed()[1] == 999; }));
    usb.SetDeviceObserver(nullptr);
}

TEST_F(USBInterfaceTest, AScannerThatRefusesItsInterfaceIsReportedAndNeverHandedOn)
{
    auto backend = std::make_unique<CSimulatedUsbBackend>();
    auto scanner = std::make_shared<CScannerSimulator>();
    scanner->InjectFault(CScannerSimulator::EFault::kRefuseInterface);
    backend->Plug(scanner);
    CRecordingObserver observer;
    CUSBInterface usb(std::move(backend), SUsbMatch{0x1234, 1});
    usb.SetDeviceObserver(&observer);
    SHandledError reported;
    ASSERT_TRUE(m_registry.Errors().WaitForTopic("Scanner.Attached", reported, 5000));
    EXPECT_EQ(reported.message, "Executing CUSBInterface::DeviceAttachThread()");
    EXPECT_EQ(reported.severity, eSeverityBug);
    EXPECT_TRUE(ChainHas(reported, "USB_ERROR_NOT_SUPPORTED"));
    EXPECT_EQ(reported.keys.back(), "Scanner.UsbTransferError");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(observer.Added().empty());
    usb.SetDeviceObserver(nullptr);
}

TEST_F(USBInterfaceTest, AFailedDriverStartIsReportedOnceAndRaised)
{
    auto error = Raised([] { CUSBInterface usb(std::make_unique<CBrokenBackend>(), SUsbMatch{}); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->GetMessage(), "Executing CUSBInterface::InitializeDriver()");
    EXPECT_TRUE(ChainHas(error.get(), "Failure initializing the USB driver(code 0x3 - USB_ERROR_ACCESS)."));
    EXPECT_STREQ(error->GetRootCause()->GetKey(), "Scanner.UsbTransferError");
    std::size_t warnings = 0;
    for (const SHandledError& handled : m_registry.Handled())
    {
        warnings += handled.topic == "Scanner.Attached" ? 1 : 0;
    }
    EXPECT_EQ(warnings, 1u);
}

TEST_F(USBInterfaceTest, TransferErrorsNameTheStatusAndTheCallersPipe)
{
    auto backend = std::make_unique<CSimulatedUsbBackend>();
    auto scanner = std::make_shared<CScannerSimulator>();
    const UsbHandle handle = backend->Plug(scanner);
    CUSBInterface usb(std::move(backend), SUsbMatch{0x1234, 1});
    scanner->InjectFault(CScannerSimulator::EFault::kStallImagePipe);
    std::uint8_t buffer[16];
    std::uint32_t transferred = 7;
    auto error = Raised([&] { usb.BulkRead(handle, 2, buffer, sizeof buffer, transferred, 100); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->GetMessage(), "Executing CUSBInterface::BulkRead()");
    const std::string detail = MessageChain(error.get()).back();
    EXPECT_NE(detail.find("(code 0x9 - USB_ERROR_STALL)"), std::string::npos) << detail;
    EXPECT_NE(detail.find("Pipe: 2,"), std::string::npos) << detail;
    EXPECT_EQ(transferred, 0u);

    struct SCase
    {
        std::int32_t status;
        const char* name;
    };
    for (const SCase& c : {SCase{kUsbSuccess, "USB_SUCCESS"}, SCase{kUsbErrorTimeout, "USB_ERROR_TIMEOUT"},
                           SCase{kUsbErrorOther, "USB_ERROR_OTHER"}, SCase{-1, ""}, SCase{15, ""}})
    {
        EXPECT_STREQ(UsbStatusName(c.status), c.name) << c.status;
    }
}

TEST_F(USBInterfaceTest, TheProcessInterfaceIsCreatedOnceUnderALock)
{
    CScratchEnvironment scratch;
    CEnvironmentVariable backend(CUSBInterface::kBackendEnvironment, "simulator");
    std::vector<CUSBInterface*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (CUSBInterface*& slot : seen)
    {
        threads.emplace_back([&slot] { slot = CUSBInterface::Instance(); });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(std::set<CUSBInterface*>(seen.begin(), seen.end()).size(), 1u);
    ASSERT_TRUE(seen[0]);
    // Users without hardware find one simulated scanner plugged in.
    auto* simulated = dynamic_cast<CSimulatedUsbBackend*>(&seen[0]->GetBackend());
    ASSERT_TRUE(simulated);
    EXPECT_EQ(simulated->GetHandles().size(), 1u);
    CUSBInterface::DestroyInstance();
}

TEST_F(USBInterfaceTest, SettingsChooseTheBackendAndTheScannersIds)
{
    CScratchEnvironment scratch;
    struct SCase
    {
        const char* backend;
        const char* vendor;
        bool simulated;
        std::uint16_t vendorId;
    };
    for (const SCase& c : {SCase{"", "", false, 0}, SCase{"simulator", "0x1A2B", true, 0x1A2B},
                           SCase{"libusb", "4660", false, 4660}, SCase{"", "0x12345", false, 0}})
    {
        CEnvironmentVariable backend(CUSBInterface::kBackendEnvironment, c.backend);
        CEnvironmentVariable vendor(CUSBInterface::kVendorIdEnvironment, c.vendor);
        const std::unique_ptr<IUsbBackend> made = CUSBInterface::CreateConfiguredBackend();
        EXPECT_EQ(dynamic_cast<CSimulatedUsbBackend*>(made.get()) != nullptr, c.simulated) << c.backend;
        EXPECT_EQ(dynamic_cast<CLibUsbBackend*>(made.get()) != nullptr, !c.simulated) << c.backend;
        EXPECT_EQ(CUSBInterface::ConfiguredMatch().vendorId, c.vendorId) << c.vendor;
        EXPECT_EQ(CUSBInterface::ConfiguredMatch().productId, 1);
    }
}

TEST_F(USBInterfaceTest, WithNoScannerAttachedTheLibusbBackendReportsNone)
{
    CRecordingObserver observer;
    std::unique_ptr<CError> failure;
    {
        std::unique_ptr<CUSBInterface> usb;
        failure = Raised(
            [&] {
                usb = std::make_unique<CUSBInterface>(std::make_unique<CLibUsbBackend>(),
                                                      SUsbMatch{0xFFFE, 0xFFFE});
            });
        if (usb)
        {
            usb->SetDeviceObserver(&observer);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            usb->SetDeviceObserver(nullptr);
        }
    }
    // Without USB support at all the failure is the driver start's own, never a crash or a hang.
    if (failure)
    {
        EXPECT_TRUE(ChainHas(failure.get(), "Failure initializing the USB driver"));
    }
    EXPECT_TRUE(observer.Added().empty());
    EXPECT_TRUE(observer.Removed().empty());
}
