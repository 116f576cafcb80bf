#pragma once

#include <string_view>

// True for the text of a random (version 4) UUID as the store writes it: 36 characters, lower-case
// hexadecimal digits in groups of 8, 4, 4, 4 and 12, the version digit 4 and the variant 8 to b.
inline bool IsStoreGuidText(std::string_view text)
{
    if (text.size() != 36)
    {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
        {
            return false;
        }
    }
    return text[14] == '4' && std::string_view("89ab").find(text[19]) != std::string_view::npos;
}
