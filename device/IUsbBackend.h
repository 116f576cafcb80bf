#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A device as the USB backend knows it: an opaque number, unique for every attach, 0 for none.
// A handle of a device that has left stays invalid for good; calls with it answer kUsbNoDevice.
using UsbHandle = std::uint64_t;

// Results of the backend's calls; 0 is success. The names are UsbStatusName's.
enum EUsbStatus : std::int32_t
{
    kUsbSuccess = 0,
    kUsbErrorIo = 1,
    kUsbErrorInvalidParam = 2,
    kUsbErrorAccess = 3,
    kUsbErrorNoDevice = 4,
    kUsbErrorNotFound = 5,
    kUsbErrorBusy = 6,
    kUsbErrorTimeout = 7,
    kUsbErrorOverflow = 8,
    kUsbErrorStall = 9,
    kUsbErrorInterrupted = 10,
    kUsbErrorNoMemory = 11,
    kUsbErrorNotSupported = 12,
    kUsbErrorCancelled = 13,
    kUsbErrorOther = 14,
};

// The symbolic name of a status; empty for a code it does not know.
const char* UsbStatusName(std::int32_t status);

// Which devices are the scanner.
struct SUsbMatch
{
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 1;
};

// An endpoint of the active alternate setting, from its descriptor.
struct SUsbEndpointInfo
{
    std::uint8_t address = 0;
    std::uint8_t attributes = 0;
    std::uint16_t maxPacketSize = 0;
    std::uint8_t interval = 0;
};

// What the backend tells of a device: its descriptor and the active configuration and interface.
struct SUsbDeviceInfo
{
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t usbVersion = 0;
    std::uint16_t deviceVersion = 0;
    std::uint8_t deviceClass = 0;
    std::uint8_t maxPacketSize0 = 0;
    std::uint8_t configurationCount = 0;
    std::uint8_t activeConfiguration = 0;
    std::uint8_t interfaceCount = 0;
    std::uint8_t interfaceNumber = 0;
    std::uint8_t alternateSetting = 0;
    std::uint8_t endpointCount = 0;
    std::uint8_t deviceSubClass = 0;
    std::uint8_t deviceProtocol = 0;
    std::vector<SUsbEndpointInfo> endpoints;
    std::string description;
};

// Where the backend reports arrivals and departures, on a thread of its own. Each call must
// return at once.
class IUsbBackendEvents
{
public:
    virtual ~IUsbBackendEvents() = default;
    // False when the device could not be taken on; it is then left alone until it comes again.
    virtual bool OnDeviceAttached(UsbHandle handle) = 0;
    virtual void OnDeviceDetached(UsbHandle handle) = 0;
};

// The USB calls of the scanner's driver. Endpoint addresses carry the direction bit (0x80 reads).
// Every call may come from any thread; a transfer waits at most its time-out, or until
// CancelTransfers ends it with kUsbErrorCancelled.
class IUsbBackend
{
public:
    virtual ~IUsbBackend() = default;
    // Reports every matching device present now and later through events, until Stop.
    virtual std::int32_t Start(const SUsbMatch& match, IUsbBackendEvents* events) = 0;
    // No event is reported after Stop returns.
    virtual void Stop() = 0;
    virtual std::int32_t SetInterface(UsbHandle handle, std::uint32_t interfaceNumber,
                                      std::uint32_t alternateSetting) = 0;
    virtual std::int32_t TransferBulk(UsbHandle handle, std::uint8_t endpoint, std::uint8_t* buffer,
                                      std::uint32_t size, std::uint32_t& transferred,
                                      std::uint32_t timeoutMs) = 0;
    // Ends the transfers now waiting on the endpoint (both directions of the pipe number).
    virtual void CancelTransfers(UsbHandle handle, std::uint8_t pipe) = 0;
    virtual std::int32_t ResetDevice(UsbHandle handle) = 0;
    virtual std::int32_t ResetPipe(UsbHandle handle, std::uint8_t pipe) = 0;
    virtual std::int32_t GetDeviceInfo(UsbHandle handle, SUsbDeviceInfo& info) = 0;
};
