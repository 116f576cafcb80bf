#pragma once

#include "compat/Export.h"
#include "device/IDevice.h"
#include "device/UsbDeviceRecord.h"

// Where the USB interface hands the scanners that arrive and leave: the scanner manager. Both calls
// come on the interface's short attach and detach threads.
class ORVELLE_API IUsbDeviceObserver
{
public:
    virtual ~IUsbDeviceObserver() = default;
    // The device carries its scan comm and its serial number.
    virtual void AddScanner(const CRefPtr<IDevice>& device) = 0;
    // Every detach is reported, whether or not the observer knows the handle.
    virtual void RemoveScanner(const SUsbDetachRecord& record) = 0;
};
