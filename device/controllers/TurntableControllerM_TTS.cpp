#include "device/controllers/TurntableControllerM_TTS.h"

std::int32_t CTurntableControllerM_TTS::ToSteps(float degrees)
{
    return StepsAt(degrees, kStepsPerDegree);
}

std::int32_t CTurntableControllerM_TTS::GetStepsPerRev()
{
    return kStepsPerRev;
}
