#pragma once

#include "compat/Export.h"

#include <cstdint>
#include <string>

// What a self-test of a scanner part controller found: a result text, a unit, whether it passed
// and the value it measured.
class ORVELLE_API TestReport
{
public:
    void SetResult(const char* text);
    void SetUnits(const char* text);
    void SetPassed(std::int32_t passed) { m_passed = passed; }
    void SetValue(float value) { m_value = value; }

    const std::string& GetResult() const { return m_result; }
    const std::string& GetUnits() const { return m_units; }
    std::int32_t GetPassed() const { return m_passed; }
    float GetValue() const { return m_value; }

private:
    std::string m_result;
    std::string m_units;
    std::int32_t m_passed = 0;
    float m_value = 0.0f;
};
