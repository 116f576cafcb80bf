#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"
#include "framework/ui_framework/RefPtr.h"

class ILaserCalibration;

// What the laser pipeline asks of the scan engine's scanner system.
class ORVELLE_API IVXSystem : public virtual IRefCounted
{
public:
    // The calibration registered for the whole-number part of the depth, else the first registered
    // calibration whose depth bounds hold the depth; null when none fits. A new reference.
    virtual CRefPtr<ILaserCalibration> GetLaserCalibration(double depth) = 0;
};

// The process-wide scanner system with a new reference; null until the scan engine sets one.
CRefPtr<IVXSystem> SystemGetScannerSystem();
// Set by the scan engine when it starts and cleared (null) when it stops. Takes a reference.
void SystemSetScannerSystem(IVXSystem* system);
