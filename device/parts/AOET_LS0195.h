#pragma once

#include "device/parts/ILens.h"

// The fixed lens of the scanner's cameras, at the nominal distance it was built for; no heater.
class ORVELLE_API CAOET_LS0195 : public ILens
{
public:
    explicit CAOET_LS0195(double nominalInches);

    double GetFullFieldAngle(std::int32_t unit) override;
    double GetNominalFocalLength(std::int32_t unit) override;
    double GetFNumber() override;
    double GetNominalDistance(std::int32_t unit) override;

protected:
    double NominalInches() const { return m_nominalInches; }

private:
    double m_nominalInches;
};
