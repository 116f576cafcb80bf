#include "components/vxmodel/CShadingFieldRemoval.h"

CShadingFieldRemoval::CShadingFieldRemoval()
{
    const Position origin = {0.0, 0.0, 0.0, 0.0};
    const float weight = 1.0f;
    const std::int32_t type = kDirectionalLight;
    SetLights(&origin, &weight, &type, 1);
}

CShadingFieldRemoval::~CShadingFieldRemoval() = default;

void CShadingFieldRemoval::Reset()
{
}

void CShadingFieldRemoval::SetIntensity(float intensity)
{
    m_intensity = intensity;
}

void CShadingFieldRemoval::SetLightsFromCalibration(ILaserCalibration*, std::uint32_t)
{
}

void CShadingFieldRemoval::SetLightsAroundCamera(double, double, double, std::uint32_t)
{
}

void CShadingFieldRemoval::SetLights(const Position*, const float*, const std::int32_t*, std::uint32_t)
{
}

bool CShadingFieldRemoval::ComputeShadingField(IScan*)
{
    return false;
}

bool CShadingFieldRemoval::ComputeShadingField(ISurface&)
{
    return false;
}

int CShadingFieldRemoval::SmoothingPasses(std::int32_t, std::int32_t)
{
    return 0;
}

bool CShadingFieldRemoval::NormalizeSFR()
{
    return false;
}

void CShadingFieldRemoval::CorrectImage(IImage<std::uint8_t>*)
{
}

void CShadingFieldRemoval::RemoveVerticalVariations(IImage<std::uint8_t>*, double, std::int32_t, std::int32_t)
{
}

void CShadingFieldRemoval::SetSmoothingLevel(std::int32_t level)
{
    m_smoothingLevel = level;
}
