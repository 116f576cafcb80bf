#include "compat/cfb/CfbName.h"

namespace
{
bool IsHighSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80)
    {
        out += static_cast<char>(c);
    }
    else if (c < 0x800)
    {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}
} // namespace

// The format asks for Unicode's simple upper-case mapping. This table covers the
// scripts whose letters have case in the Basic Latin, Latin-1, Latin Extended-A,
// Greek, Cyrillic and fullwidth blocks; every other unit maps to itself. The order
// it gives is fixed in the files we write, so it must not depend on the locale.
char16_t CCfbName::ToUpper(char16_t c)
{
    if (c < 0x80)
    {
        return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
    }
    if (c < 0x100)
    {
        if (c == 0xB5)
        {
            return 0x39C;
        }
        if (c == 0xFF)
        {
            return 0x178;
        }
        return (c >= 0xE0 && c != 0xF7 && c != 0xDF) ? static_cast<char16_t>(c - 0x20) : c;
    }
    if (c < 0x180)
    {
        if (c == 0x131)
        {
            return u'I';
        }
        if (c == 0x17F)
        {
            return u'S';
        }
        // Pairs with the capital first, then pairs with the capital second.
        if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        {
            return static_cast<char16_t>(c & ~1u);
        }
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        {
            return (c % 2 == 0) ? static_cast<char16_t>(c - 1) : c;
        }
        return c;
    }
    if (c >= 0x370 && c < 0x400)
    {
        if (c == 0x3C2)
        {
            return 0x3A3;
        }
        if ((c >= 0x3B1 && c <= 0x3C1) || (c >= 0x3C3 && c <= 0x3CB))
        {
            return static_cast<char16_t>(c - 0x20);
        }
        if (c == 0x3AC)
        {
            return 0x386;
        }
        if (c >= 0x3AD && c <= 0x3AF)
        {
            return static_cast<char16_t>(c - 0x25);
        }
        if (c == 0x3CC)
        {
            return 0x38C;
        }
        if (c == 0x3CD || c == 0x3CE)
        {
            return static_cast<char16_t>(c - 0x3F);
        }
        return c;
    }
    if (c >= 0x400 && c < 0x530)
    {
        if (c >= 0x430 && c <= 0x44F)
        {
            return static_cast<char16_t>(c - 0x20);
        }
        if (c >= 0x450 && c <= 0x45F)
        {
            return static_cast<char16_t>(c - 0x50);
        }
        if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
        {
            return static_cast<char16_t>(c & ~1u);
        }
        if (c >= 0x4C1 && c <= 0x4CE)
        {
            return (c % 2 == 0) ? static_cast<char16_t>(c - 1) : c;
        }
        if (c == 0x4CF)
        {
            return 0x4C0;
        }
        return c;
    }
    if (c >= 0xFF41 && c <= 0xFF5A)
    {
        return static_cast<char16_t>(c - 0x20);
    }
    return c;
}

int CCfbName::Compare(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
    {
        return a.size() < b.size() ? -1 : 1;
    }
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        const char16_t x = ToUpper(a[i]);
        const char16_t y = ToUpper(b[i]);
        if (x != y)
        {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

bool CCfbName::IsValid(std::u16string_view name)
{
    if (name.empty() || name.size() > kMaxLength)
    {
        return false;
    }
    for (const char16_t c : name)
    {
        if (c == 0 || c == u'/' || c == u'\\' || c == u':' || c == u'!')
        {
            return false;
        }
    }
    return true;
}

bool CCfbName::FromUtf8(std::string_view utf8, std::u16string& name)
{
    name.clear();
    std::size_t i = 0;
    while (i < utf8.size())
    {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        char32_t c = 0;
        std::size_t extra = 0;
        if (lead < 0x80)
        {
            c = lead;
        }
        else if (lead >= 0xC2 && lead <= 0xDF)
        {
            c = lead & 0x1F;
            extra = 1;
        }
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            c = lead & 0x0F;
            extra = 2;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            c = lead & 0x07;
            extra = 3;
        }
        else
        {
            return false;
        }
        if (i + extra >= utf8.size())
        {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k)
        {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80)
            {
                return false;
            }
            c = (c << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF are malformed.
        if ((extra == 2 && c < 0x800) || (extra == 3 && (c < 0x10000 || c > 0x10FFFF)) ||
            (c >= 0xD800 && c <= 0xDFFF))
        {
            return false;
        }
        if (c >= 0x10000)
        {
            c -= 0x10000;
            name += static_cast<char16_t>(0xD800 + (c >> 10));
            name += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        }
        else
        {
            name += static_cast<char16_t>(c);
        }
        i += extra + 1;
    }
    return true;
}

std::string CCfbName::ToUtf8(std::u16string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i)
    {
        char32_t c = name[i];
        if (IsHighSurrogate(c) && i + 1 < name.size() && IsLowSurrogate(name[i + 1]))
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            ++i;
        }
        else if (IsHighSurrogate(c) || IsLowSurrogate(c))
        {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::u16string_view CCfbName::Truncate(std::u16string_view name)
{
    if (name.size() <= kMaxLength)
    {
        return name;
    }
    std::size_t length = kMaxLength;
    if (IsHighSurrogate(name[length - 1]) && IsLowSurrogate(name[length]))
    {
        --length;
    }
    return name.substr(0, length);
}
