#pragma once

#include "compat/registry/RegistryTypes.h"

#include <cstdint>
#include <string>

// One registry value: a string (REG_SZ) or a 32-bit number (REG_DWORD).
class CRegistryValue
{
public:
    CRegistryValue() = default;

    static CRegistryValue String(std::string text);
    static CRegistryValue DWord(std::uint32_t number);

    ERegistryType Type() const { return m_type; }
    // The text of a string value (empty for a number).
    const std::string& Text() const { return m_text; }
    // The number of a REG_DWORD value (0 for a string).
    std::uint32_t Number() const { return m_number; }

    bool operator==(const CRegistryValue& other) const = default;

private:
    ERegistryType m_type = ERegistryType::None;
    std::string m_text;
    std::uint32_t m_number = 0;
};
