#include "device/parts/ILens.h"

#include "device/parts/PartGuard.h"

namespace
{
constexpr const char* kFile = "ILens";
constexpr double kMillimetresPerInch = 25.4;

[[noreturn]] void NoThermalManagement()
{
    throw NewError<CError>(nullptr, kFile, __LINE__, "%s",
                           "No lens thermal management is available for this scanner version.");
}
} // namespace

bool ILens::HasLensHeater()
{
    return false;
}

double ILens::GetLensTempC()
{
    NoThermalManagement();
}

std::uint32_t ILens::GetLensHeaterStatus()
{
    NoThermalManagement();
}

void ILens::SetLensHeaterTemps(double, double)
{
    NoThermalManagement();
}

void ILens::SetLensHeaterParams(double, double, std::int32_t)
{
    NoThermalManagement();
}

void ILens::GetLensHeaterTemps(double&, double&)
{
    NoThermalManagement();
}

void ILens::GetLensHeaterParams(double&, double&, std::int32_t&)
{
    NoThermalManagement();
}

void ILens::SetLensHeaterTargetTempC(bool)
{
    NoThermalManagement();
}

bool ILens::WaitForTemp(std::uint32_t)
{
    NoThermalManagement();
}

double ILens::UnitValue(std::int32_t unit, std::int32_t firstUnit, double first, std::int32_t secondUnit,
                        double second, const char* file, const char* method, const char* unsupported)
{
    try
    {
        if (unit == firstUnit)
        {
            return first;
        }
        if (unit == secondUnit)
        {
            return second;
        }
        throw NewError<CError>(nullptr, file, __LINE__, "%s", unsupported);
    }
    catch (...)
    {
        CError* error =
            WrapCurrentError<CError>(file, __LINE__, method, EComText::Append, EUnknownText::Long);
        error->Log();
        delete error;
    }
    return 0.0;
}

double ILens::FieldAngle(const SOptics& optics, std::int32_t unit, const char* file)
{
    return UnitValue(unit, kRadians, optics.angleRadians, kDegrees, optics.angleDegrees, file,
                     "Error in method GetFullFieldAngle()", "unsupported unit for this method");
}

double ILens::FocalLength(const SOptics& optics, std::int32_t unit, const char* file)
{
    return UnitValue(unit, kMillimetres, optics.focalMillimetres, kInches, optics.focalInches, file,
                     "Error in method GetNominalFocalLength()", "unsupported unit for this method");
}

double ILens::Distance(double inches, std::int32_t unit, const char* file)
{
    return UnitValue(unit, kMillimetres, inches * kMillimetresPerInch, kInches, inches, file,
                     "Error in method GetNominalDistance()", "Unsupported type for this method");
}
