#include "device/Device.h"
#include "device/USBDeviceServices.h"
#include "device/tests/ScannerRigFixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <future>
#include <unistd.h>

namespace
{
using Services = CUSBDeviceServices;

// A scanner controller stand-in.
class CController : public virtual CRefCounted
{
};

std::string WriteFirmware(std::size_t bytes)
{
    const char* base = std::getenv("TMPDIR");
    std::string path = std::string(base && *base == '/' ? base : "/tmp") + "/orvelle-fw-XXXXXX";
    const int fd = ::mkstemp(path.data());
    EXPECT_GE(fd, 0);
    std::vector<char> data(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
    {
        data[i] = static_cast<char>(i * 31 + 1);
    }
    EXPECT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(bytes));
    ::close(fd);
    return path;
}

template <class Duration> std::int64_t Ms(Duration duration)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}
} // namespace

class ScannerManagerTest : public CScannerRigFixture
{
};

TEST_F(ScannerManagerTest, ScannersAreListedInAttachOrderAndAnnouncedByTheirOwnSerial)
{
    Plug("FIRST");
    Plug("SECOND");
    ASSERT_EQ(m_manager->GetScannerCount(), 2u);
    // Each notification names the scanner that attached, not the first one listed. Notifications run
    // on threads of their own, so they may arrive in either order.
    ASSERT_TRUE(m_observer.WaitForAttached(2));
    std::vector<std::string> attached = m_observer.Attached();
    std::sort(attached.begin(), attached.end());
    EXPECT_EQ(attached, (std::vector<std::string>{"FIRST", "SECOND"}));
    for (std::int32_t index = 0; index < 2; ++index)
    {
        CRefPtr<IDevice> device = m_manager->GetAttachedScanner(index);
        const CSerialNmbr serial = m_manager->GetSerialNumber(index);
        EXPECT_STREQ(serial.GetText(), index == 0 ? "FIRST" : "SECOND");
        EXPECT_EQ(m_manager->GetAttachedDeviceBySN(serial).Get(), device.Get());
        EXPECT_EQ(m_manager->GetAttachedDeviceByScanComm(device->GetScanComm().Get()).Get(), device.Get());
        EXPECT_TRUE(device->GetScanComm()->IsAttached());
        EXPECT_FALSE(m_manager->IsInResetPendingList(serial));
    }
    EXPECT_FALSE(m_manager->GetAttachedDeviceBySN(CSerialNmbr("THIRD")));
    EXPECT_FALSE(m_manager->IsInScannerList(CSerialNmbr("THIRD")));
}

TEST_F(ScannerManagerTest, SettingAnObserverAnnouncesTheListedScannersInOrder)
{
    m_manager->SetObserver(nullptr);
    Plug("A");
    Plug("B");
    Plug("C");
    CRecordingScannerObserver late;
    m_manager->SetObserver(&late);
    // Synchronous: every call has come before SetObserver returns.
    EXPECT_EQ(late.Attached(), (std::vector<std::string>{"A", "B", "C"}));
    m_manager->SetObserver(nullptr);
}

TEST_F(ScannerManagerTest, FirmwareDownloadAndResetBringTheSameScannerBack)
{
    using Restart = std::function<void(CUSBScanComm&)>;
    const std::string firmware = WriteFirmware(Services::kMaxFirmwareBytes);
    const std::pair<const char*, Restart> restarts[] = {
        {"firmware", [&](CUSBScanComm& comm) { comm.LoadFirmware(firmware.c_str()); }},
        {"reset", [](CUSBScanComm& comm) { comm.Reset(); }},
    };
    std::shared_ptr<CScannerSimulator> scanner = Plug("RESTARTS");
    Plug("OTHER");
    ASSERT_TRUE(m_observer.WaitForAttached(2));
    CRefPtr<IDevice> device = m_manager->GetAttachedScanner(0);
    CRefPtr<CUSBScanComm> comm = CommAt(0);
    std::uint32_t restartCount = 0;
    std::size_t announced = 2;
    for (const auto& [name, restart] : restarts)
    {
        const UsbHandle before = comm->GetDeviceRecord()->handle;
        restart(*comm);
        EXPECT_EQ(scanner->GetRestartCount(), ++restartCount) << name;
        EXPECT_NE(comm->GetDeviceRecord()->handle, before) << name << ": the comm has the new handle";
        EXPECT_EQ(m_manager->GetAttachedScanner(0).Get(), device.Get()) << name;
        EXPECT_EQ(m_manager->GetScannerCount(), 2u) << name;
        EXPECT_FALSE(m_manager->IsInResetPendingList(comm.Get())) << name;
        // A planned restart is no departure: the scanner stays listed. (The old handle's detach runs on
        // a thread of its own and may come after the scanner is back; naming no listed scanner, it
        // removes nothing, though the observer hears of it.)
        ASSERT_TRUE(m_observer.WaitForAttached(++announced)) << name;
        EXPECT_EQ(m_observer.Attached().back(), "RESTARTS") << name;
        // The scanner answers on its new handle.
        EXPECT_EQ(comm->GetHWRev(nullptr), 0x200) << name;
    }
    EXPECT_EQ(scanner->GetFirmware().size(), Services::kMaxFirmwareBytes);
    ::unlink(firmware.c_str());
}

TEST_F(ScannerManagerTest, AnUnannouncedReattachIsReportedAndNotListed)
{
    Plug("TWIN");
    ASSERT_TRUE(m_observer.WaitForAttached(1));
    m_backend->Plug(std::make_shared<CScannerSimulator>("TWIN", 0x200));
    SHandledError handled;
    ASSERT_TRUE(m_registry.Errors().WaitForTopic("Scanner.UsbTransferError", handled, 5000));
    EXPECT_EQ(handled.message,
              "An unexpected scanner reset occured. This usually indates the USB cable was unplugged.");
    EXPECT_EQ(handled.innerMessage, "An unexpected reset occurred on the device.");
    EXPECT_EQ(handled.severity, 1);
    EXPECT_EQ(m_manager->GetScannerCount(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(m_observer.Attached().size(), 1u);
    std::size_t reports = 0;
    for (const SHandledError& error : m_registry.Handled())
    {
        reports += error.topic == "Scanner.UsbTransferError" ? 1 : 0;
    }
    EXPECT_EQ(reports, 1u);
}

TEST_F(ScannerManagerTest, DetachRemovesOnlyScannersThatAreNotRestarting)
{
    struct SCase
    {
        const char* name;
        bool resetPending;
        bool knownHandle;
        std::uint32_t countAfter;
        std::int32_t detachedAfter;
    };
    const SCase cases[] = {
        {"gone", false, true, 0, 1},
        {"restarting", true, true, 1, 0},
        {"unknown handle", false, false, 1, 1},
    };
    for (const SCase& c : cases)
    {
        std::shared_ptr<CScannerSimulator> scanner = Plug(c.name);
        CRefPtr<CUSBScanComm> comm = CommAt(0);
        if (c.resetPending)
        {
            m_manager->ResetNotify(comm.Get());
        }
        const std::int32_t detached = m_observer.Detached();
        const UsbHandle handle = comm->GetDeviceRecord()->handle;
        m_manager->RemoveScanner(SUsbDetachRecord{c.knownHandle ? handle : handle + 1000});
        EXPECT_EQ(m_manager->GetScannerCount(), c.countAfter) << c.name;
        EXPECT_EQ(m_observer.Detached() - detached, c.detachedAfter) << c.name;
        EXPECT_EQ(comm->IsAttached(), c.countAfter == 1) << c.name;
        // Leave the list empty for the next case.
        if (m_manager->GetScannerCount() > 0)
        {
            m_manager->CancelReset(comm.Get());
            m_manager->RemoveScanner(SUsbDetachRecord{handle});
        }
        ASSERT_EQ(m_manager->GetScannerCount(), 0u);
    }
}

TEST_F(ScannerManagerTest, PublicCallsReportTheirFailures)
{
    Plug("ONLY");
    CRefPtr<CUSBScanComm> comm = CommAt(0);
    CRefPtr<CUSBScanComm> stranger =
        new CUSBScanComm(m_interface.get(), std::make_unique<SUsbDeviceRecord>());
    m_manager->ResetNotify(comm.Get());
    struct SCase
    {
        std::function<void()> call;
        const char* message;
        const char* cause;
    };
    const SCase cases[] = {
        {[&] { m_manager->ResetNotify(comm.Get()); }, "Error executing CScannerManager::ResetNotify",
         "ResetNotify() has been called for a device that is already undergoing a reset."},
        {[&] { m_manager->ResetNotify(stranger.Get()); }, "Error executing CScannerManager::ResetNotify",
         "ResetNotify() has been called for a device that is not attached."},
        {[&] { m_manager->GetAttachedScanner(1); },
         "Getting the attached scanner at index 1 from the CScannerManager", nullptr},
        {[&] { m_manager->GetAttachedScannerController(-1); },
         "Getting the attached scanner at index -1 from the CScannerManager", nullptr},
        {[&] { m_manager->GetSerialNumber(5); }, "Executing CScannerManager::GetSerialNumber()",
         "Serial number requested from nonexistant scanner (index 5)."},
    };
    for (const SCase& c : cases)
    {
        auto error = Raised([&] { c.call(); });
        ASSERT_TRUE(error) << c.message;
        EXPECT_STREQ(error->GetMessage(), c.message);
        if (c.cause)
        {
            ASSERT_TRUE(error->GetInnerError()) << c.message;
            EXPECT_STREQ(error->GetInnerError()->GetMessage(), c.cause);
        }
        else
        {
            EXPECT_EQ(error->GetInnerError(), nullptr) << c.message;
        }
    }
    m_manager->CancelReset(comm.Get());
}

TEST_F(ScannerManagerTest, WaitingForAReattachTestsEveryQuarterSecondWithinABound)
{
    Plug("WAITING");
    CRefPtr<CUSBScanComm> comm = CommAt(0);
    m_manager->ResetNotify(comm.Get());
    struct SCase
    {
        std::uint32_t timeoutMs;
        std::int64_t minimumMs;
        std::int64_t maximumMs;
    };
    // A time-out of 0 or 250 tests once and sleeps once; 251 sleeps twice; the longest a caller
    // can ask for ends at the manager's limit (set to 600 ms here) instead of after 49.7 days.
    const SCase cases[] = {{0, 250, 480}, {250, 250, 480}, {251, 500, 730}, {0xFFFFFFFFu, 750, 1400}};
    m_manager->SetReattachLimit(600);
    for (const SCase& c : cases)
    {
        std::future<std::unique_ptr<CError>> waiting =
            std::async(std::launch::async,
                       [&] { return Raised([&] { m_manager->WaitForReattach(comm.Get(), c.timeoutMs); }); });
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready) << c.timeoutMs;
        const std::int64_t elapsed = Ms(std::chrono::steady_clock::now() - start);
        std::unique_ptr<CError> error = waiting.get();
        ASSERT_TRUE(error) << c.timeoutMs;
        EXPECT_STREQ(error->GetMessage(), "Timeout waiting for reattach from device.");
        EXPECT_GE(elapsed, c.minimumMs - 20) << c.timeoutMs;
        EXPECT_LE(elapsed, c.maximumMs) << c.timeoutMs;
    }
    // Back again: the wait returns at its next test.
    std::future<void> back =
        std::async(std::launch::async, [&] { m_manager->WaitForReattach(comm.Get(), 0xFFFFFFFFu); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = std::chrono::steady_clock::now();
    m_manager->CancelReset(comm.Get());
    ASSERT_EQ(back.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_LE(Ms(std::chrono::steady_clock::now() - start), 300);
}

TEST_F(ScannerManagerTest, EachNewScannerGetsItsControllerAndAFailedBootKeepsItOut)
{
    std::atomic<bool> failBoot{false};
    m_manager->SetControllerBuilder(
        [&](const CRefPtr<IDevice>&) -> CRefPtr<IRefCounted>
        {
            if (failBoot)
            {
                throw NewError<CError>(nullptr, "test", __LINE__, "%s", "Boot failed");
            }
            return CRefPtr<IRefCounted>(new CController());
        });
    Plug("BOOTS");
    EXPECT_TRUE(m_manager->GetAttachedScannerController(0));

    failBoot = true;
    m_backend->Plug(std::make_shared<CScannerSimulator>("NOBOOT", 0x200));
    SHandledError handled;
    ASSERT_TRUE(m_registry.Errors().WaitForTopic("Scanner.Attached", handled, 5000));
    EXPECT_TRUE(ChainHas(handled, "Error adding scanner to device list."));
    EXPECT_TRUE(ChainHas(handled, "Executing CScannerManager::BuildScannerController()"));
    EXPECT_TRUE(ChainHas(handled, "Boot failed"));
    EXPECT_EQ(m_manager->GetScannerCount(), 1u);
    EXPECT_FALSE(m_manager->IsInScannerList(CSerialNmbr("NOBOOT")));

    // The lock is free again: another thread gets through.
    failBoot = false;
    std::thread other([&] { Plug("AFTER"); });
    other.join();
    EXPECT_EQ(m_manager->GetScannerCount(), 2u);
}

TEST_F(ScannerManagerTest, AFailingObserverIsReportedAndTheScannerStaysListed)
{
    class CThrowingObserver : public IScannerManagerObserver
    {
    public:
        void OnScannerAttached(const CSerialNmbr&) override
        {
            throw NewError<CError>(nullptr, "test", __LINE__, "%s", "Observer failed");
        }
        void OnScannerDetached() override {}
    };
    CThrowingObserver observer;
    m_manager->SetObserver(&observer);
    Plug("DISPATCH");
    SHandledError handled;
    ASSERT_TRUE(m_registry.Errors().WaitForTopic("Scanner.Attached", handled, 5000));
    EXPECT_EQ(handled.message, "Error dispatching 'Scanner Attached' message .");
    EXPECT_EQ(handled.innerMessage, "Observer failed");
    EXPECT_EQ(handled.severity, 2);
    EXPECT_EQ(m_manager->GetScannerCount(), 1u);
    m_manager->SetObserver(nullptr);
}

TEST_F(ScannerManagerTest, TheScannersStopWithTheManager)
{
    Plug("LAST");
    CRefPtr<CUSBScanComm> comm = CommAt(0);
    comm->GetScannerStatus();
    const std::string log = WriteFirmware(0);
    comm->StartLogging(log.c_str());
    ASSERT_TRUE(comm->IsReadThreadRunning());

    m_manager->SetObserver(nullptr);
    ASSERT_TRUE(Eventually([this] { return m_manager->GetRefCount() == 1; }));
    m_manager = nullptr;
    EXPECT_FALSE(comm->IsReadThreadRunning());
    EXPECT_EQ(comm->GetDeviceRecord()->handle, 0u);
    EXPECT_FALSE(comm->GetDevice()) << "the comm no longer holds its device";
    ::unlink(log.c_str());
}
