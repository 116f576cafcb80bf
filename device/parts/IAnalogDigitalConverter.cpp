#include "device/parts/IAnalogDigitalConverter.h"

#include "shared/system/Error.h"

namespace
{
constexpr const char* kFile = "IAnalogDigitalConverter";
}

void IAnalogDigitalConverter::GetCurrentGain(float& red, float& green, float& blue)
{
    red = m_red;
    green = m_green;
    blue = m_blue;
}

void IAnalogDigitalConverter::GetCurrentOffset(float& o1, float& o2, float& o3, float& o4)
{
    o1 = m_offsets[0];
    o2 = m_offsets[1];
    o3 = m_offsets[2];
    o4 = m_offsets[3];
}

void IAnalogDigitalConverter::SetGain(float red, float green, float blue)
{
    const auto relative = [](float gain) { return gain >= 0.34f && gain <= 3.0f; };
    if (!(relative(red) && green >= 1.0f && green <= 32.0f && relative(blue)))
    {
        throw NewError<CError>(
            nullptr, kFile, __LINE__,
            "Gain must be between 0.34 - 3.0 or 1.0 - 32.0 for Master.  Actual gains: %.2f %.2f %.2f",
            static_cast<double>(red), static_cast<double>(green), static_cast<double>(blue));
    }
    m_red = red;
    m_green = green;
    m_blue = blue;
}

void IAnalogDigitalConverter::SetOffset(float o1, float o2, float o3, float o4)
{
    const std::array<float, 4> offsets{o1, o2, o3, o4};
    for (const float offset : offsets)
    {
        if (!(offset >= GetMinOffset() && offset <= GetMaxOffset()))
        {
            throw NewError<CError>(
                nullptr, kFile, __LINE__,
                "Offsets must be between %.2f and %.2f.  Actual offsets: %.2f %.2f %.2f %.2f",
                static_cast<double>(GetMinOffset()), static_cast<double>(GetMaxOffset()),
                static_cast<double>(o1), static_cast<double>(o2), static_cast<double>(o3),
                static_cast<double>(o4));
        }
    }
    m_offsets = offsets;
}
