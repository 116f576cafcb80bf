#include "compat/cfb/CfbName.h"

#include "compat/Utf.h"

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
    std::size_t at = 0;
    while (at < utf8.size())
    {
        char32_t c = 0;
        if (!CUtf::ReadUtf8(utf8, at, c))
        {
            return false;
        }
        CUtf::AppendUtf16(name, c);
    }
    return true;
}

std::string CCfbName::ToUtf8(std::u16string_view name)
{
    return CUtf::ToUtf8(name);
}

std::u16string_view CCfbName::Truncate(std::u16string_view name)
{
    if (name.size() <= kMaxLength)
    {
        return name;
    }
    std::size_t length = kMaxLength;
    if (CUtf::IsHighSurrogate(name[length - 1]) && CUtf::IsLowSurrogate(name[length]))
    {
        --length;
    }
    return name.substr(0, length);
}
