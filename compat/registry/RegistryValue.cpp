#include "compat/registry/RegistryValue.h"

CRegistryValue CRegistryValue::String(std::string text)
{
    CRegistryValue value;
    value.m_type = ERegistryType::String;
    value.m_text = std::move(text);
    return value;
}

CRegistryValue CRegistryValue::DWord(std::uint32_t number)
{
    CRegistryValue value;
    value.m_type = ERegistryType::DWord;
    value.m_number = number;
    return value;
}
