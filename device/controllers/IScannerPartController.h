#pragma once

#include "device/controllers/IScannerCalibration.h"
#include "device/controllers/ISelfTest.h"

#include <cstdint>

// What the scanner controller asks of every part controller it builds at boot-up. A part controller
// is constructed with (hardware revision, command monitor) and owns its scanner part, which it makes
// in Initialize and hands the monitor.
class ORVELLE_API IScannerPartController : public ISelfTest
{
public:
    // Makes the part again (at every boot), releasing the old one.
    virtual void Initialize() = 0;
    // Held for the callers; nothing gives it a meaning yet, so every controller answers 0.
    virtual std::uint32_t GetReservedValue() { return 0; }
    virtual void Shutdown() = 0;
    // Accepts the controller's own calibration type and keeps nothing of it; another type, or no
    // calibration, fails with "Calibration type does not match controller".
    virtual void SetCalibration(const CRefPtr<IScannerCalibration>& calibration) = 0;
};
