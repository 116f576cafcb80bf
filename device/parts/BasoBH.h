#pragma once

#include "device/parts/ILens.h"

// A fixed lens with constant optics and no heater.
class ORVELLE_API CBasoBH : public ILens
{
public:
    double GetFullFieldAngle(std::int32_t unit) override;
    double GetNominalFocalLength(std::int32_t unit) override;
    double GetFNumber() override;
    // 11.5 inches.
    double GetNominalDistance(std::int32_t unit) override;
};
