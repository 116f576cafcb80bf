#pragma once

#include "device/controllers/IScannerPartController.h"

#include <cstdint>

class ORVELLE_API IFanController : public IScannerPartController
{
public:
    // Power in percent; the fan keeps it within 10 to 100.
    virtual void Spin(std::int32_t percent) = 0;
    virtual void Stop() = 0;
    // The threshold in degrees Fahrenheit above which the scanner runs the fan by itself.
    virtual void EnableScannerAutoManage(bool enable, double threshold) = 0;
};
