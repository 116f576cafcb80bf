#pragma once

#include "dataprocessing/textureprocessing/LaserCalibration.h"
#include "framework/ui_framework/RefPtr.h"

#include <cstdint>

// The scan's laser calibration holder: one shared reference to a calibration object, made empty at
// construction. When the object cannot be made the holder stays empty.
class CScanCalibration
{
public:
    CScanCalibration();

    std::int32_t m_leading = 0;
    CRefPtr<CLaserCalibration> m_calibration;
};
