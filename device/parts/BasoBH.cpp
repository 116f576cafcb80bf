#include "device/parts/BasoBH.h"

namespace
{
constexpr const char* kFile = "BasoBH";
constexpr double kNominalInches = 11.5;
constexpr CBasoBH::SOptics kOptics{0.871268, 49.91997922480421, 35.0, 1.3779527559055118, 2.8};
} // namespace

double CBasoBH::GetFullFieldAngle(std::int32_t unit)
{
    return FieldAngle(kOptics, unit, kFile);
}

double CBasoBH::GetNominalFocalLength(std::int32_t unit)
{
    return FocalLength(kOptics, unit, kFile);
}

double CBasoBH::GetFNumber()
{
    return kOptics.fNumber;
}

double CBasoBH::GetNominalDistance(std::int32_t unit)
{
    return Distance(kNominalInches, unit, kFile);
}
