#include "device/ScannerManager.h"

#include "device/USBInterface.h"
#include "device/USBScanComm.h"
#include "shared/platform/IPlatformThread.h"
#include "shared/platform/PlatformFactory.h"
#include "shared/system/IDebugOutput.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/ValidatePointer.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace
{
constexpr const char* kFile = "ScannerManager";
constexpr const char* kUsbErrorTopic = "Scanner.UsbTransferError";
constexpr const char* kAttachTopic = "Scanner.Attached";
constexpr std::int32_t kStopWaitMs = 10000;

std::mutex g_instanceLock;
CScannerManager* g_manager = nullptr;

// Wraps the failure being handled: a CError becomes the cause; any other failure gets the text
// for unknown failures, or its own message when one is given.
[[noreturn]] void Wrap(int line, const char* message, const char* unknownMessage = nullptr)
{
    try
    {
        throw;
    }
    catch (CError*)
    {
        throw WrapCurrentError<CScannerManagerError>(kFile, line, message, EComText::Append,
                                                     EUnknownText::Long);
    }
    catch (...)
    {
        if (unknownMessage)
        {
            DiscardCurrentError();
            throw NewError<CScannerManagerError>(nullptr, kFile, line, "%s", unknownMessage);
        }
        throw WrapCurrentError<CScannerManagerError>(kFile, line, message, EComText::Append,
                                                     EUnknownText::Long);
    }
}

template <class... Args> [[noreturn]] void Fail(int line, const char* format, Args... args)
{
    throw NewError<CScannerManagerError>(nullptr, kFile, line, format, args...);
}

void Trace(const char* format, UsbHandle handle)
{
    if (CRefPtr<IDebugOutput> output = SystemGetDebugOutput())
    {
        output->RecordComment("General", format, static_cast<unsigned>(handle));
    }
}

// Holds the manager lock until the end of the scope or an earlier Unlock.
class CHeldLock
{
public:
    explicit CHeldLock(IPlatformInfiniteLock* lock) : m_lock(lock) { m_lock->Lock(); }
    ~CHeldLock() { Unlock(); }
    CHeldLock(const CHeldLock&) = delete;
    CHeldLock& operator=(const CHeldLock&) = delete;
    void Unlock()
    {
        if (m_held)
        {
            m_held = false;
            m_lock->Unlock();
        }
    }

private:
    IPlatformInfiniteLock* m_lock;
    bool m_held = true;
};

// What an attached notification thread carries: the manager (referenced) and the serial number.
struct SAttachedNotification
{
    CRefPtr<CScannerManager> manager;
    CSerialNmbr serialNumber;
};
} // namespace

CRefPtr<CScannerManager> CScannerManager::Instance()
{
    try
    {
        std::lock_guard<std::mutex> guard(g_instanceLock);
        if (g_manager)
        {
            g_manager->AddRef();
            return CRefPtr<CScannerManager>(g_manager);
        }
        CRefPtr<CScannerManager> manager(new CScannerManager(CUSBInterface::Instance(), true));
        g_manager = manager.Get();
        return manager;
    }
    catch (...)
    {
        Wrap(__LINE__, "Executing CScannerManager::Instance()");
    }
}

CRefPtr<CScannerManager> CScannerManager::CreateInstance(CUSBInterface* usbInterface)
{
    try
    {
        CheckPointerWithMessage(usbInterface,
                                "A NULL USB interface was passed to CScannerManager::CreateInstance()", kFile,
                                __LINE__);
        std::lock_guard<std::mutex> guard(g_instanceLock);
        if (g_manager)
        {
            Fail(__LINE__, "The process already has a CScannerManager.");
        }
        CRefPtr<CScannerManager> manager(new CScannerManager(usbInterface, false));
        g_manager = manager.Get();
        return manager;
    }
    catch (...)
    {
        Wrap(__LINE__, "Executing CScannerManager::Instance()");
    }
}

CScannerManager::CScannerManager(CUSBInterface* usbInterface, bool ownsInterface)
    : m_usbInterface(usbInterface), m_ownsInterface(ownsInterface)
{
    try
    {
        CRefPtr<IPlatformFactory> factory = CPlatformFactory::GetCurrentOrSingleton();
        VALIDATE_POINTER_VX_v2(factory.Get(), 1);
        m_lock = factory->CreateInfiniteLock();
        CheckPointerWithMessage(m_lock.get(), "Locking the CScannerManager internal semaphore.", kFile,
                                __LINE__);
        CheckPointerWithMessage(m_usbInterface, "The CScannerManager has no USB interface.", kFile, __LINE__);
        // Scanners that arrived before the manager existed come now.
        m_usbInterface->SetDeviceObserver(this);
    }
    catch (...)
    {
        Wrap(__LINE__, "Constructing a CScannerManager()");
    }
}

CScannerManager::~CScannerManager()
{
    {
        std::lock_guard<std::mutex> guard(g_instanceLock);
        if (g_manager == this)
        {
            g_manager = nullptr;
        }
    }
    if (m_usbInterface)
    {
        m_usbInterface->SetDeviceObserver(nullptr);
    }
    // The scanners go with the manager: their threads, which hold their comms, are stopped while the
    // USB interface still exists.
    for (const CRefPtr<IDevice>& device : m_attached)
    {
        try
        {
            if (CRefPtr<IScanComm> comm = device ? device->GetScanComm() : nullptr)
            {
                comm->Stop(kStopWaitMs);
            }
        }
        catch (...)
        {
            CError::HandleAndDelete(
                WrapCurrentError<CScannerManagerError>(kFile, __LINE__, "Error destructing a CScannerManager",
                                                       EComText::Append, EUnknownText::Short),
                eSeveritySilent, "Internal.Error");
        }
        Discard(device);
    }
    m_resetPending.clear();
    m_attached.clear();
    if (m_ownsInterface)
    {
        CUSBInterface::DestroyInstance();
    }
}

void CScannerManager::SetControllerBuilder(ControllerBuilder builder)
{
    CHeldLock lock(m_lock.get());
    m_controllerBuilder = std::move(builder);
}

void CScannerManager::SetObserver(IScannerManagerObserver* observer)
{
    try
    {
        m_observer = observer;
        if (!observer)
        {
            return;
        }
        for (std::uint32_t index = 0; index < m_count; ++index)
        {
            const CSerialNmbr serialNumber = GetSerialNumber(static_cast<std::int32_t>(index));
            observer->OnScannerAttached(serialNumber);
        }
    }
    catch (...)
    {
        CError* error = WrapCurrentError<CScannerManagerError>(
            kFile, __LINE__,
            "Unable to set an observer into the CScannerManager and notify it of any attached scanners.",
            EComText::Append, EUnknownText::Long);
        error->Log();
        error->Report();
        delete error;
    }
}

void CScannerManager::AddScanner(const CRefPtr<IDevice>& device)
{
    try
    {
        VALIDATE_POINTER_VX_v2(device.Get(), 1);
        CHeldLock lock(m_lock.get());
        const CSerialNmbr serialNumber = device->GetSerialNumber();
        const std::int32_t known = Find(m_attached, serialNumber);
        if (known >= 0)
        {
            const std::int32_t pending = Find(m_resetPending, serialNumber);
            if (pending < 0)
            {
                lock.Unlock();
                Discard(device);
                CError* error = NewError<CScannerManagerError>(nullptr, kFile, __LINE__, "%s",
                                                               "An unexpected reset occurred on the device.");
                CError::HandleAndDelete(NewError<CScannerManagerError>(
                                            error, kFile, __LINE__, "%s",
                                            "An unexpected scanner reset occured. This usually indates the "
                                            "USB cable was unplugged."),
                                        eSeverityExplain, kUsbErrorTopic);
                return;
            }
            // The planned re-attach: the old device object takes over the new device record.
            CRefPtr<IScanComm> newComm = device->GetScanComm();
            VALIDATE_POINTER_VX_v2(newComm.Get(), 1);
            const SUsbDeviceRecord* record = newComm->GetDeviceRecord();
            VALIDATE_POINTER_VX_v2(record, 1);
            CRefPtr<IScanComm> oldComm = m_attached[static_cast<std::size_t>(known)]->GetScanComm();
            VALIDATE_POINTER_VX_v2(oldComm.Get(), 1);
            oldComm->SetDeviceRecord(*record);
            oldComm->SetAttached(true);
            m_resetPending.erase(m_resetPending.begin() + pending);
            lock.Unlock();
            Discard(device);
        }
        else
        {
            BuildScannerController(device);
            m_attached.push_back(device);
            ++m_count;
            lock.Unlock();
            CRefPtr<IScanComm> comm = device->GetScanComm();
            VALIDATE_POINTER_VX_v2(comm.Get(), 1);
            comm->SetAttached(true);
        }
    }
    catch (...)
    {
        // A device that was not listed is not kept.
        if (device && !IsInScannerList(device->GetScanComm().Get()))
        {
            Discard(device);
        }
        Wrap(__LINE__, "Error adding scanner to device list.");
    }
    // The scanner is listed now; a notification that cannot be sent does not undo that.
    if (m_observer)
    {
        try
        {
            StartAttachedNotification(device->GetSerialNumber());
        }
        catch (...)
        {
            CError::HandleAndDelete(WrapCurrentError<CScannerManagerError>(
                                        kFile, __LINE__, "Error dispatching 'Scanner Attached' message .",
                                        EComText::AppendAfterTwoBlanks, EUnknownText::Short),
                                    eSeverityBug, kAttachTopic);
        }
    }
}

void CScannerManager::StartAttachedNotification(const CSerialNmbr& serialNumber)
{
    auto record = std::make_unique<SAttachedNotification>();
    AddRef();
    record->manager = CRefPtr<CScannerManager>(this);
    record->serialNumber = serialNumber;
    CRefPtr<IPlatformThread> thread = CPlatformFactory::GetCurrentOrSingleton()->CreateThread();
    VALIDATE_POINTER_VX_v2(thread.Get(), 1);
    thread->SetName("ScannerAttached");
    thread->Start(&CScannerManager::NotificationThreadProc, record.get());
    static_cast<void>(record.release());
    static_cast<void>(thread->SetPriority(1));
}

std::uint32_t CScannerManager::NotificationThreadProc(void* argument)
{
    std::unique_ptr<SAttachedNotification> record(static_cast<SAttachedNotification*>(argument));
    record->manager->NotifyAttached(record->serialNumber);
    return 0;
}

void CScannerManager::NotifyAttached(const CSerialNmbr& serialNumber)
{
    try
    {
        if (IScannerManagerObserver* observer = m_observer)
        {
            observer->OnScannerAttached(serialNumber);
        }
    }
    catch (...)
    {
        CError::HandleAndDelete(WrapCurrentError<CScannerManagerError>(
                                    kFile, __LINE__, "Error dispatching 'Scanner Attached' message .",
                                    EComText::AppendAfterTwoBlanks, EUnknownText::Short),
                                eSeverityBug, kAttachTopic);
    }
}

void CScannerManager::BuildScannerController(const CRefPtr<IDevice>& device)
{
    try
    {
        VALIDATE_POINTER_VX_v2(device.Get(), 1);
        if (device->GetScannerController())
        {
            return;
        }
        ControllerBuilder builder;
        {
            CHeldLock lock(m_lock.get());
            builder = m_controllerBuilder;
        }
        if (builder)
        {
            device->SetScannerController(builder(device));
        }
    }
    catch (...)
    {
        Wrap(__LINE__, "Executing CScannerManager::BuildScannerController()");
    }
}

void CScannerManager::RemoveScanner(const SUsbDetachRecord& record)
{
    try
    {
        Trace("CScannerManager::RemoveScanner2(0x%08X) entered", record.handle);
        CHeldLock lock(m_lock.get());
        for (auto it = m_attached.begin(); it != m_attached.end(); ++it)
        {
            CRefPtr<IScanComm> comm = *it ? (*it)->GetScanComm() : nullptr;
            const SUsbDeviceRecord* deviceRecord = comm ? comm->GetDeviceRecord() : nullptr;
            if (!deviceRecord || deviceRecord->handle != record.handle)
            {
                continue;
            }
            Trace("CScannerManager::RemoveScanner2(0x%08X) found", record.handle);
            if (IsInResetPendingList(comm.Get()))
            {
                lock.Unlock();
                Trace("CScannerManager::RemoveScanner2(0x%08X) IsInResetPendingList", record.handle);
                return;
            }
            CRefPtr<IDevice> device = *it;
            m_attached.erase(it);
            --m_count;
            comm->SetAttached(false);
            Discard(device);
            comm->Stop(kStopWaitMs);
            Trace("CScannerManager::RemoveScanner2(0x%08X) not in", record.handle);
            break;
        }
        if (IScannerManagerObserver* observer = m_observer)
        {
            observer->OnScannerDetached();
        }
        Trace("CScannerManager::RemoveScanner2(0x%08X) detached", record.handle);
    }
    catch (...)
    {
        Wrap(__LINE__, "Error executing CScannerManager::RemoveScanner()",
             "(...) error executing CScannerManager::RemoveScanner()");
    }
}

void CScannerManager::ResetNotify(IScanComm* scanComm)
{
    try
    {
        CHeldLock lock(m_lock.get());
        if (IsInResetPendingList(scanComm))
        {
            Fail(__LINE__, "%s",
                 "ResetNotify() has been called for a device that is already undergoing a reset.");
        }
        if (!IsInScannerList(scanComm))
        {
            Fail(__LINE__, "%s", "ResetNotify() has been called for a device that is not attached.");
        }
        m_resetPending.push_back(GetAttachedDeviceByScanComm(scanComm));
    }
    catch (...)
    {
        Wrap(__LINE__, "Error executing CScannerManager::ResetNotify",
             "Generic error executing CScannerManager::ResetNotify");
    }
}

void CScannerManager::CancelReset(IScanComm* scanComm)
{
    CHeldLock lock(m_lock.get());
    const std::int32_t pending = Find(m_resetPending, scanComm);
    if (pending >= 0)
    {
        m_resetPending.erase(m_resetPending.begin() + pending);
    }
}

bool CScannerManager::IsBack(IScanComm* scanComm)
{
    CHeldLock lock(m_lock.get());
    return IsInScannerList(scanComm) && !IsInResetPendingList(scanComm);
}

void CScannerManager::WaitForReattach(IScanComm* scanComm, std::uint32_t timeoutMs)
{
    // However long the caller would wait, a scanner that never comes back fails the wait at the limit.
    const std::uint32_t limit = std::min<std::uint32_t>(timeoutMs, m_reattachLimitMs);
    std::uint32_t elapsed = 0;
    do
    {
        if (IsBack(scanComm))
        {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kReattachPollMs));
        elapsed += kReattachPollMs;
    } while (elapsed < limit);
    Fail(__LINE__, "%s", "Timeout waiting for reattach from device.");
}

CRefPtr<IDevice> CScannerManager::GetAttachedScanner(std::int32_t index)
{
    CRefPtr<IDevice> device;
    bool found = false;
    try
    {
        CHeldLock lock(m_lock.get());
        if (index >= 0 && static_cast<std::size_t>(index) < m_attached.size())
        {
            device = m_attached[static_cast<std::size_t>(index)];
            found = true;
        }
    }
    catch (...)
    {
        DiscardCurrentError();
    }
    if (!found)
    {
        Fail(__LINE__, "Getting the attached scanner at index %d from the CScannerManager", index);
    }
    return device;
}

CRefPtr<IRefCounted> CScannerManager::GetAttachedScannerController(std::int32_t index)
{
    CRefPtr<IDevice> device = GetAttachedScanner(index);
    return device ? device->GetScannerController() : nullptr;
}

CSerialNmbr CScannerManager::GetSerialNumber(std::int32_t index)
{
    try
    {
        CHeldLock lock(m_lock.get());
        if (index < 0 || static_cast<std::size_t>(index) >= m_attached.size())
        {
            Fail(__LINE__, "Serial number requested from nonexistant scanner (index %d).", index);
        }
        const CRefPtr<IDevice>& device = m_attached[static_cast<std::size_t>(index)];
        if (!device)
        {
            Fail(__LINE__, "Serial number requested from NULL device (index %d).", index);
        }
        return device->GetSerialNumber();
    }
    catch (...)
    {
        Wrap(__LINE__, "Executing CScannerManager::GetSerialNumber()",
             "Executing CScannerManager::GetSerialNumber()");
    }
}

std::int32_t CScannerManager::Find(const std::vector<CRefPtr<IDevice>>& list, const CSerialNmbr& serialNumber)
{
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] && list[i]->GetSerialNumber() == serialNumber)
        {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

std::int32_t CScannerManager::Find(const std::vector<CRefPtr<IDevice>>& list, IScanComm* scanComm)
{
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] && list[i]->GetScanComm().Get() == scanComm)
        {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

CRefPtr<IDevice> CScannerManager::GetAttachedDeviceBySN(const CSerialNmbr& serialNumber)
{
    try
    {
        CHeldLock lock(m_lock.get());
        const std::int32_t index = Find(m_attached, serialNumber);
        return index >= 0 ? m_attached[static_cast<std::size_t>(index)] : nullptr;
    }
    catch (...)
    {
        Wrap(__LINE__, "Error executing CScannerManager::GetAttachedDeviceBySN()",
             "(...) error executing CScannerManager::GetAttachedDeviceBySN()");
    }
}

CRefPtr<IDevice> CScannerManager::GetAttachedDeviceByScanComm(IScanComm* scanComm)
{
    try
    {
        CHeldLock lock(m_lock.get());
        const std::int32_t index = Find(m_attached, scanComm);
        return index >= 0 ? m_attached[static_cast<std::size_t>(index)] : nullptr;
    }
    catch (...)
    {
        Wrap(__LINE__, "Error executing CScannerManager::GetAttachedDeviceByScanComm()",
             "(...) error executing CScannerManager::GetAttachedDeviceByScanComm()");
    }
}

bool CScannerManager::IsInScannerList(const CSerialNmbr& serialNumber)
{
    CHeldLock lock(m_lock.get());
    return Find(m_attached, serialNumber) >= 0;
}

bool CScannerManager::IsInScannerList(IScanComm* scanComm)
{
    CHeldLock lock(m_lock.get());
    return Find(m_attached, scanComm) >= 0;
}

bool CScannerManager::IsInResetPendingList(const CSerialNmbr& serialNumber)
{
    CHeldLock lock(m_lock.get());
    return Find(m_resetPending, serialNumber) >= 0;
}

bool CScannerManager::IsInResetPendingList(IScanComm* scanComm)
{
    CHeldLock lock(m_lock.get());
    return Find(m_resetPending, scanComm) >= 0;
}

void CScannerManager::Discard(const CRefPtr<IDevice>& device)
{
    if (!device)
    {
        return;
    }
    if (auto* comm = dynamic_cast<CUSBScanComm*>(device->GetScanComm().Get()))
    {
        comm->SetDevice(nullptr);
    }
}
