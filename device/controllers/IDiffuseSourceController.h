#pragma once

#include "device/controllers/IScannerPartController.h"

#include <cstdint>

// The scan side's handle on the diffuse lights that light the object for texture pictures: raw
// intensities from 0 to the lights' maximum, or normalised ones from 0 to 1, and their readings.
class ORVELLE_API IDiffuseSourceController : public IScannerPartController
{
public:
    virtual std::int32_t GetRawIntensity() = 0;
    virtual float GetNormalizedIntensity() = 0;
    virtual void SetRawIntensity(std::int32_t raw) = 0;
    virtual void SetNormalizedIntensity(float normalized) = 0;
    virtual double GetReading1() = 0;
    virtual double GetReading2() = 0;
    virtual double GetReading3() = 0;
    virtual void RefreshSettings() = 0;
};
