#pragma once

#include "device/IUsbBackend.h"

#include <cstdint>

// The scan comm's view of its USB device, shared with the scanner manager. A device that has gone
// away has the handle 0.
struct SUsbDeviceRecord
{
    std::uint32_t reserved = 0;
    UsbHandle handle = 0;
    std::uint32_t vendorId = 0;
    std::uint32_t productId = 0;
    std::uint32_t interfaceNumber = 0;
    std::uint32_t alternateSetting = 1;
};

// What a detach notification carries to the scanner manager.
struct SUsbDetachRecord
{
    UsbHandle handle = 0;
};
