#pragma once

#include "device/parts/AOET_LS0195.h"

#include <cstdint>

// The lens of revision 0x200 and later, with a heater. A lens built for less than 10 inches is the
// near lens, any other the far one: that picks its fields of the status and its lens select in the
// heater command. The heater settings are kept here and reach the lens with SetLensHeaterTargetTempC.
class ORVELLE_API CAOET_LS0195_Heated : public CAOET_LS0195
{
public:
    static constexpr std::uint8_t kCmdLensHeater = 0x13;
    static constexpr double kNearLensLimitInches = 10.0;
    static constexpr std::uint32_t kTemperatureReached = 0x04;
    static constexpr std::uint32_t kWaitStepMs = 1000;

    explicit CAOET_LS0195_Heated(double nominalInches);

    bool HasLensHeater() override;
    double GetLensTempC() override;
    std::uint32_t GetLensHeaterStatus() override;
    void SetLensHeaterTemps(double targetC, double secondC) override;
    void SetLensHeaterParams(double a, double b, std::int32_t n) override;
    void GetLensHeaterTemps(double& targetC, double& secondC) override;
    void GetLensHeaterParams(double& a, double& b, std::int32_t& n) override;
    void SetLensHeaterTargetTempC(bool heaterOn) override;
    // Reads the status every step until the lens reached its temperature or the wait is used up.
    bool WaitForTemp(std::uint32_t maximumWaitMs) override;

    bool IsNearLens() const { return NominalInches() < kNearLensLimitInches; }
    // Shorter steps for tests; a step of 0 counts as 1 ms.
    void SetWaitStep(std::uint32_t ms) { m_waitStepMs = ms; }

private:
    double m_targetC = 35.0;
    double m_secondC = 35.25;
    double m_a = 2.0;
    double m_b = 5.0;
    std::int32_t m_n = 60;
    std::uint32_t m_waitStepMs = kWaitStepMs;
};
