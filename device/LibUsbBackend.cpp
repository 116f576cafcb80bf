#include "device/LibUsbBackend.h"

#include <libusb.h>

#include <algorithm>
#include <chrono>
#include <vector>

struct CLibUsbBackend::SDevice
{
    libusb_device* device = nullptr;
    libusb_device_handle* handle = nullptr;
    std::int32_t claimedInterface = -1;
    bool gone = false;
    // Transfers in flight, so that a cancel can reach them.
    std::set<STransfer*> transfers;

    ~SDevice()
    {
        if (handle)
        {
            if (claimedInterface >= 0)
            {
                libusb_release_interface(handle, claimedInterface);
            }
            libusb_close(handle);
        }
        libusb_unref_device(device);
    }
};

struct CLibUsbBackend::STransfer
{
    CLibUsbBackend* backend = nullptr;
    libusb_transfer* transfer = nullptr;
    std::uint8_t endpoint = 0;
    bool done = false;
};

struct SLibUsbCallbacks
{
    static int Hotplug(libusb_context*, libusb_device* device, libusb_hotplug_event event, void* self);
};

CLibUsbBackend::CLibUsbBackend() = default;

CLibUsbBackend::~CLibUsbBackend()
{
    Stop();
}

std::int32_t CLibUsbBackend::StatusOf(int libusbError)
{
    switch (libusbError)
    {
    case LIBUSB_SUCCESS:
        return kUsbSuccess;
    case LIBUSB_ERROR_IO:
        return kUsbErrorIo;
    case LIBUSB_ERROR_INVALID_PARAM:
        return kUsbErrorInvalidParam;
    case LIBUSB_ERROR_ACCESS:
        return kUsbErrorAccess;
    case LIBUSB_ERROR_NO_DEVICE:
        return kUsbErrorNoDevice;
    case LIBUSB_ERROR_NOT_FOUND:
        return kUsbErrorNotFound;
    case LIBUSB_ERROR_BUSY:
        return kUsbErrorBusy;
    case LIBUSB_ERROR_TIMEOUT:
        return kUsbErrorTimeout;
    case LIBUSB_ERROR_OVERFLOW:
        return kUsbErrorOverflow;
    case LIBUSB_ERROR_PIPE:
        return kUsbErrorStall;
    case LIBUSB_ERROR_INTERRUPTED:
        return kUsbErrorInterrupted;
    case LIBUSB_ERROR_NO_MEM:
        return kUsbErrorNoMemory;
    case LIBUSB_ERROR_NOT_SUPPORTED:
        return kUsbErrorNotSupported;
    default:
        return kUsbErrorOther;
    }
}

std::int32_t CLibUsbBackend::Start(const SUsbMatch& match, IUsbBackendEvents* events)
{
    if (m_context || !events)
    {
        return kUsbErrorBusy;
    }
    const int result = libusb_init(&m_context);
    if (result != LIBUSB_SUCCESS)
    {
        m_context = nullptr;
        return StatusOf(result);
    }
    m_match = match;
    m_events = events;
    m_stopping = false;
    m_hotplug = libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) != 0;
    if (m_hotplug)
    {
        const int registered = libusb_hotplug_register_callback(
            m_context,
            static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                              LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
            LIBUSB_HOTPLUG_ENUMERATE, match.vendorId, match.productId, LIBUSB_HOTPLUG_MATCH_ANY,
            &SLibUsbCallbacks::Hotplug, this, &m_hotplugHandle);
        m_hotplug = registered == LIBUSB_SUCCESS;
    }
    if (!m_hotplug)
    {
        Rescan();
    }
    m_eventThread = std::thread(&CLibUsbBackend::EventThread, this);
    return kUsbSuccess;
}

void CLibUsbBackend::Stop()
{
    if (!m_context)
    {
        return;
    }
    m_stopping = true;
    if (m_hotplug)
    {
        // Wakes the event thread, which then sees the stop.
        libusb_hotplug_deregister_callback(m_context, m_hotplugHandle);
    }
    if (m_eventThread.joinable())
    {
        m_eventThread.join();
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_devices.clear();
    }
    libusb_exit(m_context);
    m_context = nullptr;
    m_events = nullptr;
}

void CLibUsbBackend::EventThread()
{
    auto lastScan = std::chrono::steady_clock::now();
    while (!m_stopping)
    {
        timeval timeout{0, 100000};
        libusb_handle_events_timeout_completed(m_context, &timeout, nullptr);
        if (!m_hotplug && std::chrono::steady_clock::now() - lastScan > std::chrono::seconds(1))
        {
            Rescan();
            lastScan = std::chrono::steady_clock::now();
        }
    }
    // Transfers still in flight are cancelled and their completions handled before libusb closes.
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto& entry : m_devices)
        {
            for (STransfer* transfer : entry.second->transfers)
            {
                libusb_cancel_transfer(transfer->transfer);
            }
        }
    }
    for (int round = 0; round < 20; ++round)
    {
        bool pending = false;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            for (auto& entry : m_devices)
            {
                pending = pending || !entry.second->transfers.empty();
            }
        }
        if (!pending)
        {
            break;
        }
        timeval timeout{0, 100000};
        libusb_handle_events_timeout_completed(m_context, &timeout, nullptr);
    }
}

int SLibUsbCallbacks::Hotplug(libusb_context*, libusb_device* device, libusb_hotplug_event event, void* self)
{
    auto* backend = static_cast<CLibUsbBackend*>(self);
    if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED)
    {
        backend->Arrived(device);
    }
    else
    {
        backend->Left(device);
    }
    return 0;
}

void CLibUsbBackend::Arrived(libusb_device* device)
{
    UsbHandle handle = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // With enumeration a device may be reported twice.
        for (const auto& entry : m_devices)
        {
            if (entry.second->device == device && !entry.second->gone)
            {
                return;
            }
        }
        auto record = std::make_shared<SDevice>();
        record->device = libusb_ref_device(device);
        handle = m_nextHandle++;
        m_devices.emplace(handle, std::move(record));
    }
    if (!m_events->OnDeviceAttached(handle))
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_devices.erase(handle);
    }
}

void CLibUsbBackend::Left(libusb_device* device)
{
    std::vector<UsbHandle> gone;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto it = m_devices.begin(); it != m_devices.end();)
        {
            if (it->second->device == device)
            {
                // Its transfers end by themselves with "no device"; the record lives on in them.
                it->second->gone = true;
                gone.push_back(it->first);
                it = m_devices.erase(it);
            }
            else
            {
                ++it;
            }
        }
    }
    for (UsbHandle handle : gone)
    {
        m_events->OnDeviceDetached(handle);
    }
}

void CLibUsbBackend::Rescan()
{
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(m_context, &list);
    if (count < 0)
    {
        return;
    }
    std::vector<libusb_device*> present;
    for (ssize_t i = 0; i < count; ++i)
    {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(list[i], &descriptor) == LIBUSB_SUCCESS &&
            descriptor.idVendor == m_match.vendorId && descriptor.idProduct == m_match.productId)
        {
            present.push_back(list[i]);
            Arrived(list[i]);
        }
    }
    std::vector<libusb_device*> known;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const auto& entry : m_devices)
        {
            known.push_back(entry.second->device);
        }
    }
    for (libusb_device* device : known)
    {
        bool stillThere = false;
        for (libusb_device* candidate : present)
        {
            stillThere = stillThere || candidate == device;
        }
        if (!stillThere)
        {
            Left(device);
        }
    }
    libusb_free_device_list(list, 1);
}

std::shared_ptr<CLibUsbBackend::SDevice> CLibUsbBackend::Open(UsbHandle handle, std::int32_t& status)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_devices.find(handle);
    if (found == m_devices.end() || found->second->gone)
    {
        status = kUsbErrorNoDevice;
        return nullptr;
    }
    if (!found->second->handle)
    {
        const int result = libusb_open(found->second->device, &found->second->handle);
        if (result != LIBUSB_SUCCESS)
        {
            found->second->handle = nullptr;
            status = StatusOf(result);
            return nullptr;
        }
    }
    status = kUsbSuccess;
    return found->second;
}

std::int32_t CLibUsbBackend::SetInterface(UsbHandle handle, std::uint32_t interfaceNumber,
                                          std::uint32_t alternateSetting)
{
    std::int32_t status = kUsbSuccess;
    const std::shared_ptr<SDevice> device = Open(handle, status);
    if (!device)
    {
        return status;
    }
    const int number = static_cast<int>(interfaceNumber);
    libusb_set_auto_detach_kernel_driver(device->handle, 1);
    int result = libusb_claim_interface(device->handle, number);
    if (result == LIBUSB_SUCCESS)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        device->claimedInterface = number;
        result = libusb_set_interface_alt_setting(device->handle, number, static_cast<int>(alternateSetting));
    }
    return StatusOf(result);
}

void CLibUsbBackend::TransferDone(libusb_transfer* transfer)
{
    auto* record = static_cast<STransfer*>(transfer->user_data);
    std::lock_guard<std::mutex> guard(record->backend->m_lock);
    record->done = true;
    record->backend->m_transferDone.notify_all();
}

std::int32_t CLibUsbBackend::TransferBulk(UsbHandle handle, std::uint8_t endpoint, std::uint8_t* buffer,
                                          std::uint32_t size, std::uint32_t& transferred,
                                          std::uint32_t timeoutMs)
{
    transferred = 0;
    std::int32_t status = kUsbSuccess;
    const std::shared_ptr<SDevice> device = Open(handle, status);
    if (!device)
    {
        return status;
    }
    STransfer record;
    record.backend = this;
    record.endpoint = endpoint;
    record.transfer = libusb_alloc_transfer(0);
    if (!record.transfer)
    {
        return kUsbErrorNoMemory;
    }
    // libusb waits without limit on a time-out of 0; every wait here has one.
    libusb_fill_bulk_transfer(record.transfer, device->handle, endpoint, buffer, static_cast<int>(size),
                              &CLibUsbBackend::TransferDone, &record, std::max<std::uint32_t>(timeoutMs, 1));
    std::unique_lock<std::mutex> lock(m_lock);
    const int submitted = libusb_submit_transfer(record.transfer);
    if (submitted != LIBUSB_SUCCESS)
    {
        lock.unlock();
        libusb_free_transfer(record.transfer);
        return StatusOf(submitted);
    }
    device->transfers.insert(&record);
    // libusb ends the transfer at its time-out; the wait's own bound only guards against an event
    // thread that has stopped.
    const auto bound = std::chrono::milliseconds(timeoutMs) + std::chrono::seconds(5);
    if (!m_transferDone.wait_for(lock, bound, [&record] { return record.done; }))
    {
        libusb_cancel_transfer(record.transfer);
        m_transferDone.wait_for(lock, std::chrono::seconds(5), [&record] { return record.done; });
    }
    device->transfers.erase(&record);
    const bool done = record.done;
    lock.unlock();
    if (!done)
    {
        // The transfer still belongs to libusb: leave it rather than free memory it may write.
        return kUsbErrorTimeout;
    }
    transferred = static_cast<std::uint32_t>(record.transfer->actual_length);
    switch (record.transfer->status)
    {
    case LIBUSB_TRANSFER_COMPLETED:
        status = kUsbSuccess;
        break;
    case LIBUSB_TRANSFER_TIMED_OUT:
        status = kUsbErrorTimeout;
        break;
    case LIBUSB_TRANSFER_CANCELLED:
        status = device->gone ? kUsbErrorNoDevice : kUsbErrorCancelled;
        break;
    case LIBUSB_TRANSFER_STALL:
        status = kUsbErrorStall;
        break;
    case LIBUSB_TRANSFER_NO_DEVICE:
        status = kUsbErrorNoDevice;
        break;
    case LIBUSB_TRANSFER_OVERFLOW:
        status = kUsbErrorOverflow;
        break;
    default:
        status = kUsbErrorIo;
        break;
    }
    libusb_free_transfer(record.transfer);
    return status;
}

void CLibUsbBackend::CancelTransfers(UsbHandle handle, std::uint8_t pipe)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_devices.find(handle);
    if (found == m_devices.end())
    {
        return;
    }
    for (STransfer* transfer : found->second->transfers)
    {
        if ((transfer->endpoint & 0x7F) == (pipe & 0x7F))
        {
            libusb_cancel_transfer(transfer->transfer);
        }
    }
}

std::int32_t CLibUsbBackend::ResetDevice(UsbHandle handle)
{
    std::int32_t status = kUsbSuccess;
    const std::shared_ptr<SDevice> device = Open(handle, status);
    return device ? StatusOf(libusb_reset_device(device->handle)) : status;
}

std::int32_t CLibUsbBackend::ResetPipe(UsbHandle handle, std::uint8_t pipe)
{
    std::int32_t status = kUsbSuccess;
    const std::shared_ptr<SDevice> device = Open(handle, status);
    if (!device)
    {
        return status;
    }
    // A pipe number names both directions; either may be absent on the device.
    const int in = libusb_clear_halt(device->handle, static_cast<unsigned char>(pipe | 0x80));
    const int out = libusb_clear_halt(device->handle, static_cast<unsigned char>(pipe & 0x7F));
    return in == LIBUSB_SUCCESS || out == LIBUSB_SUCCESS ? kUsbSuccess : StatusOf(in);
}

std::int32_t CLibUsbBackend::GetDeviceInfo(UsbHandle handle, SUsbDeviceInfo& info)
{
    std::int32_t status = kUsbSuccess;
    const std::shared_ptr<SDevice> device = Open(handle, status);
    if (!device)
    {
        return status;
    }
    libusb_device_descriptor descriptor{};
    const int result = libusb_get_device_descriptor(device->device, &descriptor);
    if (result != LIBUSB_SUCCESS)
    {
        return StatusOf(result);
    }
    info = SUsbDeviceInfo{};
    info.vendorId = descriptor.idVendor;
    info.productId = descriptor.idProduct;
    info.usbVersion = descriptor.bcdUSB;
    info.deviceVersion = descriptor.bcdDevice;
    info.deviceClass = descriptor.bDeviceClass;
    info.deviceSubClass = descriptor.bDeviceSubClass;
    info.deviceProtocol = descriptor.bDeviceProtocol;
    info.maxPacketSize0 = descriptor.bMaxPacketSize0;
    info.configurationCount = descriptor.bNumConfigurations;
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device->device, &config) == LIBUSB_SUCCESS && config)
    {
        info.activeConfiguration = config->bConfigurationValue;
        info.interfaceCount = config->bNumInterfaces;
        if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0)
        {
            const libusb_interface_descriptor& setting = config->interface[0].altsetting[0];
            info.interfaceNumber = setting.bInterfaceNumber;
            info.alternateSetting = setting.bAlternateSetting;
            info.endpointCount = setting.bNumEndpoints;
            for (std::uint8_t e = 0; e < setting.bNumEndpoints; ++e)
            {
                const libusb_endpoint_descriptor& endpoint = setting.endpoint[e];
                info.endpoints.push_back(SUsbEndpointInfo{endpoint.bEndpointAddress, endpoint.bmAttributes,
                                                          endpoint.wMaxPacketSize, endpoint.bInterval});
            }
        }
        libusb_free_config_descriptor(config);
    }
    return kUsbSuccess;
}
