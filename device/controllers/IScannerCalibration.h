#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefPtr.h"

#include <cstdint>

// A calibration handed to a part controller. The controllers look at its type code only: each one
// accepts the code of its own part and keeps nothing of it.
class ORVELLE_API IScannerCalibration : public virtual IRefCounted
{
public:
    static constexpr std::int32_t kCamera = 3;
    static constexpr std::int32_t kPanDrive = 5;
    static constexpr std::int32_t kDiffuseLight = 7;
    static constexpr std::int32_t kPersistentStore = 8;
    static constexpr std::int32_t kTurntable = 9;
    static constexpr std::int32_t kScannerConfig = 10;
    static constexpr std::int32_t kLaserArray = 16;

    virtual std::int32_t GetCalibrationType() = 0;
};
