#pragma once

#include "compat/com/ComTypes.h"
#include "compat/com/HResult.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/random.h>

// A GUID in the platform's layout: 16 bytes, the first three fields in the
// machine's byte order.
struct GUID
{
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];

    friend constexpr bool operator==(const GUID& a, const GUID& b)
    {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        {
            return false;
        }
        for (int i = 0; i < 8; ++i)
        {
            if (a.Data4[i] != b.Data4[i])
            {
                return false;
            }
        }
        return true;
    }
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using CATID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr GUID GUID_NULL{};
constexpr IID IID_NULL{};
constexpr CLSID CLSID_NULL{};

constexpr bool IsEqualGUID(REFGUID a, REFGUID b)
{
    return a == b;
}
constexpr bool IsEqualIID(REFIID a, REFIID b)
{
    return a == b;
}
constexpr bool IsEqualCLSID(REFCLSID a, REFCLSID b)
{
    return a == b;
}

namespace GuidText
{
constexpr int HexValue(char c)
{
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

// Reads "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", with or without braces.
constexpr bool Parse(std::string_view text, GUID& guid)
{
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
    {
        text = text.substr(1, 36);
    }
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
    {
        return false;
    }
    std::uint8_t bytes[16]{};
    std::size_t pos = 0;
    for (int i = 0; i < 16; ++i)
    {
        if (pos == 8 || pos == 13 || pos == 18 || pos == 23)
        {
            ++pos;
        }
        int high = HexValue(text[pos]);
        int low = HexValue(text[pos + 1]);
        if (high < 0 || low < 0)
        {
            return false;
        }
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
        pos += 2;
    }
    GUID parsed{};
    parsed.Data1 = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
                   static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
    parsed.Data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    parsed.Data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i)
    {
        parsed.Data4[i] = bytes[8 + i];
    }
    guid = parsed;
    return true;
}
} // namespace GuidText

// A GUID from a literal, checked at compile time:
//   constexpr CLSID CLSID_Model = MakeGuid("B7F56C35-EA98-40DA-A3FE-94D1242AF902");
consteval GUID MakeGuid(const char* text)
{
    GUID guid{};
    if (!GuidText::Parse(std::string_view(text), guid))
    {
        throw "not a GUID"; // makes the constant expression ill-formed
    }
    return guid;
}

enum class EGuidFormat
{
    Braced,      // "{B7F56C35-EA98-40DA-A3FE-94D1242AF902}", the COM text form
    BracedLower, // "{b7f56c35-ea98-40da-a3fe-94d1242af902}", as registration writes it
    Lower,       // "b7f56c35-ea98-40da-a3fe-94d1242af902", the bare 36-character form
};

inline std::string GuidToString(REFGUID guid, EGuidFormat format = EGuidFormat::Braced)
{
    const char* digits = format == EGuidFormat::Braced ? "0123456789ABCDEF" : "0123456789abcdef";
    std::uint8_t bytes[16] = {
        static_cast<std::uint8_t>(guid.Data1 >> 24), static_cast<std::uint8_t>(guid.Data1 >> 16),
        static_cast<std::uint8_t>(guid.Data1 >> 8),  static_cast<std::uint8_t>(guid.Data1),
        static_cast<std::uint8_t>(guid.Data2 >> 8),  static_cast<std::uint8_t>(guid.Data2),
        static_cast<std::uint8_t>(guid.Data3 >> 8),  static_cast<std::uint8_t>(guid.Data3),
    };
    for (int i = 0; i < 8; ++i)
    {
        bytes[8 + i] = guid.Data4[i];
    }
    std::string text;
    text.reserve(38);
    if (format != EGuidFormat::Lower)
    {
        text += '{';
    }
    for (int i = 0; i < 16; ++i)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
        {
            text += '-';
        }
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    if (format != EGuidFormat::Lower)
    {
        text += '}';
    }
    return text;
}

// Reads a GUID text with or without braces, digits in either case.
inline bool GuidFromString(std::string_view text, GUID& guid)
{
    return GuidText::Parse(text, guid);
}

// A new random (version 4, RFC 4122 variant) GUID from the kernel's random
// source. E_POINTER for a null out-pointer, E_FAIL when no randomness is
// available.
inline HRESULT CoCreateGuid(GUID* guid)
{
    if (guid == nullptr)
    {
        return E_POINTER;
    }
    std::uint8_t bytes[16];
    std::size_t done = 0;
    while (done < sizeof bytes)
    {
        ssize_t got = getrandom(bytes + done, sizeof bytes - done, 0);
        if (got <= 0)
        {
            return E_FAIL;
        }
        done += static_cast<std::size_t>(got);
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    guid->Data1 = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
                  static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
    guid->Data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    guid->Data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i)
    {
        guid->Data4[i] = bytes[8 + i];
    }
    return S_OK;
}

// Lets GUIDs key unordered containers.
struct SGuidHash
{
    std::size_t operator()(REFGUID guid) const
    {
        std::uint64_t low = 0;
        for (int i = 0; i < 8; ++i)
        {
            low = low << 8 | guid.Data4[i];
        }
        std::uint64_t high = static_cast<std::uint64_t>(guid.Data1) << 32 |
                             static_cast<std::uint64_t>(guid.Data2) << 16 | guid.Data3;
        return std::hash<std::uint64_t>()(high ^ (low * 0x9E3779B97F4A7C15ull));
    }
};
