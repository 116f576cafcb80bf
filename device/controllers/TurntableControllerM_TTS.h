#pragma once

#include "device/controllers/TurntableController.h"

// The turntable controller of the turntables geared at a fixed 270 steps a degree.
class ORVELLE_API CTurntableControllerM_TTS : public CTurntableController
{
public:
    static constexpr std::int32_t kStepsPerDegree = 270;
    static constexpr std::int32_t kStepsPerRev = 97200;

    using CTurntableController::CTurntableController;

    std::int32_t ToSteps(float degrees) override;
    std::int32_t GetStepsPerRev() override;
};
