#include "device/IUsbBackend.h"

#include <array>

namespace
{
constexpr std::array<const char*, 15> kNames = {
    "USB_SUCCESS",
    "USB_ERROR_IO",
    "USB_ERROR_INVALID_PARAM",
    "USB_ERROR_ACCESS",
    "USB_ERROR_NO_DEVICE",
    "USB_ERROR_NOT_FOUND",
    "USB_ERROR_BUSY",
    "USB_ERROR_TIMEOUT",
    "USB_ERROR_OVERFLOW",
    "USB_ERROR_STALL",
    "USB_ERROR_INTERRUPTED",
    "USB_ERROR_NO_MEMORY",
    "USB_ERROR_NOT_SUPPORTED",
    "USB_ERROR_CANCELLED",
    "USB_ERROR_OTHER",
};
} // namespace

const char* UsbStatusName(std::int32_t status)
{
    if (status < 0 || static_cast<std::size_t>(status) >= kNames.size())
    {
        return "";
    }
    return kNames[static_cast<std::size_t>(status)];
}
