#include "device/parts/IScannerPart.h"

#include "shared/system/ValidatePointer.h"

namespace
{
constexpr const char* kFile = "IScannerPart";
}

IScannerPart::~IScannerPart() = default;

void IScannerPart::RefreshSettings()
{
    throw NewError<CError>(nullptr, kFile, __LINE__, "%s", "Invalid call IScannerPart::RefreshSettings()");
}

void IScannerPart::Shutdown()
{
    throw NewError<CError>(nullptr, kFile, __LINE__, "%s", "Invalid call IScannerPart::Shutdown()");
}

std::uint32_t IScannerPart::GetReservedValue()
{
    return m_reserved;
}

void IScannerPart::SetCommandMonitor(const CRefPtr<IDeviceCommandMonitor>& monitor)
{
    try
    {
        ThrowIfNull(monitor.Get());
        m_monitor = monitor;
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(kFile, __LINE__, "Error in method SetCommandMonitor()",
                                       EComText::Append, EUnknownText::Short);
    }
}

IDeviceCommandMonitor& IScannerPart::Monitor() const
{
    ThrowIfNull(m_monitor.Get());
    return *m_monitor;
}
