#pragma once

#include "compat/Export.h"
#include "shared/platform/SerialNmbr.h"

// Where the scanner manager reports scanners attaching and leaving: the scan application. The
// manager relies on nothing these calls do.
class ORVELLE_API IScannerManagerObserver
{
public:
    virtual ~IScannerManagerObserver() = default;
    // A scanner with this serial number attached, or attached again after a reset.
    virtual void OnScannerAttached(const CSerialNmbr& serialNumber) = 0;
    // A scanner went away.
    virtual void OnScannerDetached() = 0;
};
