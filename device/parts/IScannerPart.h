#pragma once

#include "compat/Export.h"
#include "device/IDeviceCommandMonitor.h"
#include "framework/ui_framework/RefPtr.h"

#include <cstdint>

// The base of every physical part of the scanner. A part builds device command packets and hands
// them to the command monitor; it knows nothing of USB.
class ORVELLE_API IScannerPart : public virtual CRefCounted
{
public:
    IScannerPart() = default;
    ~IScannerPart() override;

    // Reads the part's state back from the scanner; parts without one throw.
    virtual void RefreshSettings();
    // Brings the part to rest; parts without one throw.
    virtual void Shutdown();
    virtual std::uint32_t GetReservedValue();

    // Called once by the owning controller; an empty monitor is refused and the one held is kept.
    void SetCommandMonitor(const CRefPtr<IDeviceCommandMonitor>& monitor);

protected:
    // The monitor, checked: a part without one throws the null-pointer error.
    IDeviceCommandMonitor& Monitor() const;

private:
    CRefPtr<IDeviceCommandMonitor> m_monitor;
    std::uint32_t m_reserved = 0;
};
