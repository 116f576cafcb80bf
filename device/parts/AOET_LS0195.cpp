#include "device/parts/AOET_LS0195.h"

namespace
{
constexpr const char* kFile = "AOET_LS0195";
constexpr CAOET_LS0195::SOptics kOptics{0.9250245035569946, 53.0, 8.54, 0.3362204724409449, 3.0};
} // namespace

CAOET_LS0195::CAOET_LS0195(double nominalInches) : m_nominalInches(nominalInches)
{
}

double CAOET_LS0195::GetFullFieldAngle(std::int32_t unit)
{
    return FieldAngle(kOptics, unit, kFile);
}

double CAOET_LS0195::GetNominalFocalLength(std::int32_t unit)
{
    return FocalLength(kOptics, unit, kFile);
}

double CAOET_LS0195::GetFNumber()
{
    return kOptics.fNumber;
}

double CAOET_LS0195::GetNominalDistance(std::int32_t unit)
{
    return Distance(m_nominalInches, unit, kFile);
}
