#include "device/USBInterface.h"

#include "device/Device.h"
#include "device/LibUsbBackend.h"
#include "device/USBScanComm.h"
#include "device/simulator/SimulatedUsbBackend.h"
#include "shared/platform/IPlatformRegistry.h"
#include "shared/platform/IPlatformThread.h"
#include "shared/platform/PlatformFactory.h"
#include "shared/system/ValidatePointer.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
constexpr const char* kFile = "USBInterface";
constexpr const char* kUsbErrorKey = "Scanner.UsbTransferError";
constexpr const char* kAttachTopic = "Scanner.Attached";
constexpr const char* kSettingsSection = "Scanner";

std::mutex g_instanceLock;
CUSBInterface* g_instance = nullptr;

// A setting's text: the environment override, else the user's settings, else empty.
std::string Setting(const char* environment, const char* name)
{
    if (const char* value = std::getenv(environment); value && *value)
    {
        return value;
    }
    try
    {
        CRefPtr<IPlatformRegistry> registry = CPlatformFactory::GetCurrentOrSingleton()->CreateRegistry();
        if (!registry)
        {
            return {};
        }
        registry->GotoProduct(true, "Varnholt", "Orvelle", true);
        return registry->GetProperty(kSettingsSection, name).GetText();
    }
    catch (...)
    {
        DiscardCurrentError();
        return {};
    }
}

// A 16-bit id written in decimal or with 0x in hexadecimal; the default when missing or unreadable.
std::uint16_t IdSetting(const char* environment, const char* name, std::uint16_t defaultValue)
{
    const std::string text = Setting(environment, name);
    if (text.empty())
    {
        return defaultValue;
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (end == text.c_str() || *end != '\0' || value > 0xFFFF)
    {
        return defaultValue;
    }
    return static_cast<std::uint16_t>(value);
}

struct SNotification
{
    CUSBInterface* usbInterface;
    UsbHandle handle;
    bool attach;
};
} // namespace

CUSBInterface* CUSBInterface::Instance()
{
    try
    {
        std::lock_guard<std::mutex> guard(g_instanceLock);
        if (!g_instance)
        {
            g_instance = new CUSBInterface(CreateConfiguredBackend(), ConfiguredMatch());
        }
        return g_instance;
    }
    catch (...)
    {
        throw WrapCurrentError<CUSBInterfaceError>(kFile, __LINE__, "Executing CUSBInterface::Instance()",
                                                   EComText::Append, EUnknownText::Short);
    }
}

void CUSBInterface::DestroyInstance()
{
    CUSBInterface* instance = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_instanceLock);
        instance = g_instance;
        g_instance = nullptr;
    }
    delete instance;
}

std::unique_ptr<IUsbBackend> CUSBInterface::CreateConfiguredBackend()
{
    const std::string backend = Setting(kBackendEnvironment, kBackendSetting);
    if (backend == "simulator")
    {
        // Users without hardware get one simulated scanner, plugged in from the start.
        auto simulated = std::make_unique<CSimulatedUsbBackend>();
        simulated->Plug(std::make_shared<CScannerSimulator>());
        return simulated;
    }
    return std::make_unique<CLibUsbBackend>();
}

SUsbMatch CUSBInterface::ConfiguredMatch()
{
    SUsbMatch match;
    match.vendorId = IdSetting(kVendorIdEnvironment, kVendorIdSetting, 0);
    match.productId = IdSetting(kProductIdEnvironment, kProductIdSetting, 1);
    return match;
}

CUSBInterface::CUSBInterface(std::unique_ptr<IUsbBackend> backend, const SUsbMatch& match)
    : m_backend(std::move(backend)), m_match(match)
{
    CheckPointerWithMessage(m_backend.get(), "CUSBInterface was given no USB backend", kFile, __LINE__);
    InitializeDriver();
}

CUSBInterface::~CUSBInterface()
{
    if (m_started)
    {
        m_backend->Stop();
    }
    std::unique_lock<std::mutex> lock(m_lock);
    // The notification threads use this object: give them a bounded time to finish.
    if (!m_threadsDone.wait_for(lock, std::chrono::milliseconds(kThreadWaitMs),
                                [this] { return m_runningThreads == 0; }))
    {
        CError::HandleAndDelete(
            NewError<CUSBInterfaceError>(nullptr, kFile, __LINE__,
                                         "%d attach or detach threads were still running when the USB "
                                         "interface closed.",
                                         m_runningThreads),
            eSeverityBug, kAttachTopic);
    }
    // A device and its comm hold each other: the link is cut so that both go.
    for (const CRefPtr<IDevice>& device : m_unclaimed)
    {
        device->SetScanComm(nullptr);
    }
    m_unclaimed.clear();
    m_observer = nullptr;
}

void CUSBInterface::FailDriverCall(int line, const char* call, std::int32_t status)
{
    CUSBInterfaceError* error =
        NewError<CUSBInterfaceError>(nullptr, kFile, line, "Error in %s(code 0x%X- %s).", call,
                                     static_cast<unsigned>(status), UsbStatusName(status));
    error->SetKey(kUsbErrorKey);
    throw error;
}

void CUSBInterface::InitializeDriver()
{
    try
    {
        const std::int32_t status = m_backend->Start(m_match, this);
        if (status != kUsbSuccess)
        {
            CError::HandleAndDelete(new CUSBInterfaceError(nullptr, "USB initialisation failed. Is libusb "
                                                                    "available and the scanner's udev rule "
                                                                    "installed?"),
                                    eSeverityExplain, kAttachTopic);
            CUSBInterfaceError* error = NewError<CUSBInterfaceError>(
                nullptr, kFile, __LINE__, "Failure initializing the USB driver(code 0x%X - %s).",
                static_cast<unsigned>(status), UsbStatusName(status));
            error->SetKey(kUsbErrorKey);
            throw error;
        }
        m_started = true;
    }
    catch (...)
    {
        throw WrapCurrentError<CUSBInterfaceError>(kFile, __LINE__,
                                                   "Executing CUSBInterface::InitializeDriver()",
                                                   EComText::Append, EUnknownText::Short);
    }
}

void CUSBInterface::BulkRead(UsbHandle handle, std::uint8_t pipe, std::uint8_t* buffer, std::uint32_t size,
                             std::uint32_t& transferred, std::uint32_t timeoutMs)
{
    try
    {
        transferred = 0;
        const std::int32_t status = m_backend->TransferBulk(handle, static_cast<std::uint8_t>(pipe | 0x80),
                                                            buffer, size, transferred, timeoutMs);
        if (status != kUsbSuccess)
        {
            CUSBInterfaceError* error = NewError<CUSBInterfaceError>(
                nullptr, kFile, __LINE__,
                "Error in USB transfer(code 0x%X - %s). Handle: %llX, Pipe: %d, Buffer: %p, Size: %u Actual: "
                "%u "
                "Timeout: %u",
                static_cast<unsigned>(status), UsbStatusName(status), static_cast<unsigned long long>(handle),
                pipe, static_cast<const void*>(buffer), size, transferred, timeoutMs);
            error->SetKey(kUsbErrorKey);
            throw error;
        }
    }
    catch (...)
    {
        throw WrapCurrentError<CUSBInterfaceError>(kFile, __LINE__, "Executing CUSBInterface::BulkRead()",
                                                   EComText::Append, EUnknownText::Short);
    }
}

void CUSBInterface::BulkWrite(UsbHandle handle, std::uint8_t pipe, const std::uint8_t* buffer,
                              std::uint32_t size, std::uint32_t& transferred, std::uint32_t timeoutMs)
{
    try
    {
        transferred = 0;
        // The backend never writes into an OUT transfer's buffer.
        const std::int32_t status =
            m_backend->TransferBulk(handle, static_cast<std::uint8_t>(pipe & 0x7F),
                                    const_cast<std::uint8_t*>(buffer), size, transferred, timeoutMs);
        if (status != kUsbSuccess)
        {
            CUSBInterfaceError* error = NewError<CUSBInterfaceError>(
                nullptr, kFile, __LINE__, "Error in USB transfer(code 0x%X - %s).",
                static_cast<unsigned>(status), UsbStatusName(status));
            error->SetKey(kUsbErrorKey);
            throw error;
        }
    }
    catch (...)
    {
        throw WrapCurrentError<CUSBInterfaceError>(kFile, __LINE__, "Executing CUSBInterface::BulkWrite()",
                                                   EComText::Append, EUnknownText::Short);
    }
}

void CUSBInterface::CancelTransfers(UsbHandle handle, std::uint8_t pipe)
{
    m_backend->CancelTransfers(handle, pipe);
}

void CUSBInterface::Reset(UsbHandle handle)
{
    try
    {
        const std::int32_t status = m_backend->ResetDevice(handle);
        if (status != kUsbSuccess)
        {
            FailDriverCall(__LINE__, "USB device reset", status);
        }
    }
    catch (...)
    {
        throw WrapCurrentError<CUSBInterfaceError>(kFile, __LINE__, "Executing CUSBInterface::Reset()",
                                                   EComText::Append, EUnknownText::Short);
    }
}

void CUSBInterface::ResetPipe(UsbHandle handle, std::uint8_t pipe)
{
    try
    {
        const std::int32_t status = m_backend->ResetPipe(handle, pipe);
        if (status != kUsbSuccess)
        {
            FailDriverCall(__LINE__, "USB pipe reset", status);
        }
    }
    catch (...)
    {
        throw WrapCurrentError<CUSBInterfaceError>(kFile, __LINE__, "Executing CUSBInterface::ResetPipe()",
                                                   EComText::Append, EUnknownText::Short);
    }
}

SUsbDeviceInfo CUSBInterface::GetDeviceInfo(UsbHandle handle)
{
    try
    {
        SUsbDeviceInfo info;
        const std::int32_t status = m_backend->GetDeviceInfo(handle, info);
        if (status != kUsbSuccess)
        {
            FailDriverCall(__LINE__, "USB device description", status);
        }
        return info;
    }
    catch (...)
    {
        throw WrapCurrentError<CUSBInterfaceError>(kFile, __LINE__,
                                                   "Executing CUSBInterface::GetDeviceInfo()",
                                                   EComText::Append, EUnknownText::Short);
    }
}

void CUSBInterface::SetDeviceObserver(IUsbDeviceObserver* observer)
{
    std::vector<CRefPtr<IDevice>> waiting;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_observer = observer;
        if (observer)
        {
            waiting.swap(m_unclaimed);
        }
    }
    for (const CRefPtr<IDevice>& device : waiting)
    {
        observer->AddScanner(device);
    }
}

bool CUSBInterface::StartNotificationThread(bool attach, UsbHandle handle)
{
    auto record = std::make_unique<SNotification>(SNotification{this, handle, attach});
    CRefPtr<IPlatformThread> thread = CPlatformFactory::GetCurrentOrSingleton()->CreateThread();
    VALIDATE_POINTER_VX_v2(thread.Get(), 1);
    thread->SetName(attach ? "UsbAttach" : "UsbDetach");
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_runningThreads;
    }
    try
    {
        thread->Start(&CUSBInterface::NotificationThreadProc, record.get());
    }
    catch (...)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        --m_runningThreads;
        m_threadsDone.notify_all();
        throw;
    }
    static_cast<void>(record.release());
    static_cast<void>(thread->SetPriority(-2));
    return true;
}

bool CUSBInterface::DeviceAttach(UsbHandle handle)
{
    try
    {
        return StartNotificationThread(true, handle);
    }
    catch (...)
    {
        CError::HandleAndDelete(
            WrapCurrentError<CUSBInterfaceError>(kFile, __LINE__, "Executing CUSBInterface::DeviceAttach()",
                                                 EComText::AppendAfterTwoBlanks, EUnknownText::Short),
            eSeverityBug, kAttachTopic);
        return false;
    }
}

void CUSBInterface::DeviceDetach(UsbHandle handle)
{
    try
    {
        StartNotificationThread(false, handle);
    }
    catch (...)
    {
        CError::HandleAndDelete(
            WrapCurrentError<CUSBInterfaceError>(kFile, __LINE__, "Executing CUSBInterface::DeviceDetach()",
                                                 EComText::AppendAfterTwoBlanks, EUnknownText::Short),
            eSeverityBug, kAttachTopic);
    }
}

std::uint32_t CUSBInterface::NotificationThreadProc(void* argument)
{
    std::unique_ptr<SNotification> record(static_cast<SNotification*>(argument));
    CUSBInterface* usb = record->usbInterface;
    if (record->attach)
    {
        usb->DeviceAttachThread(record->handle);
    }
    else
    {
        usb->DeviceDetachThread(record->handle);
    }
    std::lock_guard<std::mutex> guard(usb->m_lock);
    --usb->m_runningThreads;
    usb->m_threadsDone.notify_all();
    return 0;
}

void CUSBInterface::DeviceAttachThread(UsbHandle handle)
{
    try
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        const SUsbDeviceInfo info = GetDeviceInfo(handle);
        const std::int32_t status = m_backend->SetInterface(handle, info.interfaceNumber, 1);
        if (status != kUsbSuccess)
        {
            FailDriverCall(__LINE__, "setting the USB interface", status);
        }
        auto deviceRecord = std::make_unique<SUsbDeviceRecord>();
        deviceRecord->handle = handle;
        deviceRecord->vendorId = info.vendorId;
        deviceRecord->productId = info.productId;
        deviceRecord->interfaceNumber = info.interfaceNumber;
        deviceRecord->alternateSetting = 1;
        CRefPtr<IScanComm> comm = new CUSBScanComm(this, std::move(deviceRecord));
        CRefPtr<IDevice> device = new CDevice();
        device->SetScanComm(comm);
        // Identification fills in the serial number, revision and versions before anybody sees the
        // device; a scanner that cannot be identified is not offered.
        try
        {
            static_cast<void>(comm->GetHWRev(device));
        }
        catch (...)
        {
            device->SetScanComm(nullptr);
            comm->Stop(kThreadWaitMs);
            throw;
        }
        IUsbDeviceObserver* observer = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            observer = m_observer;
            if (!observer)
            {
                m_unclaimed.push_back(device);
                return;
            }
        }
        observer->AddScanner(device);
    }
    catch (...)
    {
        CError::HandleAndDelete(WrapCurrentError<CUSBInterfaceError>(
                                    kFile, __LINE__, "Executing CUSBInterface::DeviceAttachThread()",
                                    EComText::AppendAfterTwoBlanks, EUnknownText::Short),
                                eSeverityBug, kAttachTopic);
    }
}

void CUSBInterface::DeviceDetachThread(UsbHandle handle)
{
    try
    {
        IUsbDeviceObserver* observer = nullptr;
        std::vector<CRefPtr<IDevice>> gone;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            observer = m_observer;
            for (auto it = m_unclaimed.begin(); it != m_unclaimed.end();)
            {
                CRefPtr<IScanComm> comm = (*it)->GetScanComm();
                if (comm && comm->GetDeviceRecord() && comm->GetDeviceRecord()->handle == handle)
                {
                    gone.push_back(*it);
                    it = m_unclaimed.erase(it);
                }
                else
                {
                    ++it;
                }
            }
        }
        for (const CRefPtr<IDevice>& device : gone)
        {
            device->GetScanComm()->Stop(10000);
            device->SetScanComm(nullptr);
        }
        if (observer)
        {
            observer->RemoveScanner(SUsbDetachRecord{handle});
        }
    }
    catch (...)
    {
        CError::HandleAndDelete(WrapCurrentError<CUSBInterfaceError>(
                                    kFile, __LINE__, "Executing CUSBInterface::DeviceDetachThread()",
                                    EComText::AppendAfterTwoBlanks, EUnknownText::Short),
                                eSeverityBug, kAttachTopic);
    }
}
