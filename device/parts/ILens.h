#pragma once

#include "device/parts/IScannerPart.h"

#include <cstdint>

// One camera lens: its optical constants and, for lenses with a heater, the heater and the lens
// temperature. The heater operations of a lens without one are refused.
class ORVELLE_API ILens : public IScannerPart
{
public:
    // Unit codes: angles in radians or degrees, lengths in millimetres or inches.
    static constexpr std::int32_t kRadians = 0;
    static constexpr std::int32_t kDegrees = 1;
    static constexpr std::int32_t kMillimetres = 0;
    static constexpr std::int32_t kInches = 3;

    // The optical constants of a lens: one value per unit code it knows.
    struct SOptics
    {
        double angleRadians;
        double angleDegrees;
        double focalMillimetres;
        double focalInches;
        double fNumber;
    };

    // An unknown unit is logged and gives 0.0.
    virtual double GetFullFieldAngle(std::int32_t unit) = 0;
    virtual double GetNominalFocalLength(std::int32_t unit) = 0;
    virtual double GetFNumber() = 0;
    virtual double GetNominalDistance(std::int32_t unit) = 0;
    virtual bool HasLensHeater();
    virtual double GetLensTempC();
    virtual std::uint32_t GetLensHeaterStatus();
    virtual void SetLensHeaterTemps(double targetC, double secondC);
    virtual void SetLensHeaterParams(double a, double b, std::int32_t n);
    virtual void GetLensHeaterTemps(double& targetC, double& secondC);
    virtual void GetLensHeaterParams(double& a, double& b, std::int32_t& n);
    virtual void SetLensHeaterTargetTempC(bool heaterOn);
    // True when the lens reached its temperature within the wait.
    virtual bool WaitForTemp(std::uint32_t maximumWaitMs);

protected:
    // The value for the unit (first or second code); an unknown unit is logged under the file and
    // gives 0.0.
    static double UnitValue(std::int32_t unit, std::int32_t firstUnit, double first, std::int32_t secondUnit,
                            double second, const char* file, const char* method, const char* unsupported);
    static double FieldAngle(const SOptics& optics, std::int32_t unit, const char* file);
    static double FocalLength(const SOptics& optics, std::int32_t unit, const char* file);
    static double Distance(double inches, std::int32_t unit, const char* file);
};
