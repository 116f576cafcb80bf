#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"
#include "framework/ui_framework/RefPtr.h"

#include <cstdint>

class ISerialNmbr;

// What the laser pipeline asks of the attached pan scanner.
class ORVELLE_API IPanScanner : public virtual IRefCounted
{
public:
    // The device's serial number, owned by the scanner.
    virtual ISerialNmbr* GetSerialNumber() = 0;
    // The calibration record the scanner stores for depth range 0 (near) or 1 (far): its bytes stay
    // the scanner's; 0 when it holds none.
    virtual std::int32_t GetCalibrationBlob(std::int32_t depthRange, const std::uint8_t** bytes) = 0;
    // The pan drive's encoder steps per turn, which every calibration needs before it is read.
    virtual std::int32_t GetPandriveQuadCountsPerRev() = 0;
};

// The scanner system's current scanner with a new reference, or null when no scanner system is set
// or no scanner is attached.
CRefPtr<IPanScanner> SystemGetCurrentScanner();
// Set by the scan engine when a scanner is attached or detached; null detaches. Takes a reference.
void SystemSetCurrentScanner(IPanScanner* scanner);
