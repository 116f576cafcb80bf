#include "compat/com/Bstr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
using TPrefix = std::uint32_t;

// Room for the length prefix, the text and a zero unit must stay below the
// largest prefix value.
constexpr std::size_t kMaxBytes =
    std::numeric_limits<TPrefix>::max() - sizeof(TPrefix) - sizeof(OLECHAR) - 16;

TPrefix* PrefixOf(BSTR bstr)
{
    return reinterpret_cast<TPrefix*>(reinterpret_cast<char*>(bstr) - sizeof(TPrefix));
}

BSTR Allocate(std::size_t bytes)
{
    if (bytes > kMaxBytes)
    {
        return nullptr;
    }
    // Two zero bytes end every BSTR, and one more zero unit keeps an odd byte
    // length terminated as UTF-16 text.
    char* block = static_cast<char*>(std::malloc(sizeof(TPrefix) + bytes + 2 * sizeof(OLECHAR)));
    if (block == nullptr)
    {
        return nullptr;
    }
    TPrefix prefix = static_cast<TPrefix>(bytes);
    std::memcpy(block, &prefix, sizeof prefix);
    std::memset(block + sizeof(TPrefix) + bytes, 0, 2 * sizeof(OLECHAR));
    return reinterpret_cast<BSTR>(block + sizeof(TPrefix));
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

void AppendUtf16(std::u16string& out, char32_t c)
{
    if (c < 0x10000)
    {
        out += static_cast<char16_t>(c);
    }
    else
    {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}
} // namespace

BSTR SysAllocString(const OLECHAR* text)
{
    if (text == nullptr)
    {
        return nullptr;
    }
    return SysAllocStringLen(text, static_cast<UINT>(OleStrLen(text)));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length)
{
    BSTR bstr = Allocate(static_cast<std::size_t>(length) * sizeof(OLECHAR));
    if (bstr != nullptr && text != nullptr)
    {
        std::memcpy(bstr, text, static_cast<std::size_t>(length) * sizeof(OLECHAR));
    }
    return bstr;
}

BSTR SysAllocStringByteLen(const char* bytes, UINT length)
{
    BSTR bstr = Allocate(length);
    if (bstr != nullptr && bytes != nullptr)
    {
        std::memcpy(bstr, bytes, length);
    }
    return bstr;
}

INT SysReAllocString(BSTR* bstr, const OLECHAR* text)
{
    if (bstr == nullptr)
    {
        return 0;
    }
    return SysReAllocStringLen(bstr, text, text == nullptr ? 0u : static_cast<UINT>(OleStrLen(text)));
}

INT SysReAllocStringLen(BSTR* bstr, const OLECHAR* text, UINT length)
{
    if (bstr == nullptr)
    {
        return 0;
    }
    // A new buffer first: `text` may point into the old one.
    BSTR replacement = SysAllocStringLen(text, length);
    if (replacement == nullptr)
    {
        return 0;
    }
    SysFreeString(*bstr);
    *bstr = replacement;
    return 1;
}

void SysFreeString(BSTR bstr)
{
    if (bstr != nullptr)
    {
        std::free(PrefixOf(bstr));
    }
}

UINT SysStringLen(BSTR bstr)
{
    return bstr == nullptr ? 0u : *PrefixOf(bstr) / sizeof(OLECHAR);
}

UINT SysStringByteLen(BSTR bstr)
{
    return bstr == nullptr ? 0u : *PrefixOf(bstr);
}

std::size_t OleStrLen(const OLECHAR* text)
{
    std::size_t length = 0;
    if (text != nullptr)
    {
        while (text[length] != 0)
        {
            ++length;
        }
    }
    return length;
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size())
    {
        auto byte = static_cast<unsigned char>(text[i]);
        int extra = byte < 0x80             ? 0
                    : (byte & 0xE0) == 0xC0 ? 1
                    : (byte & 0xF0) == 0xE0 ? 2
                    : (byte & 0xF8) == 0xF0 ? 3
                                            : -1;
        if (extra < 0)
        {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        char32_t c = extra == 0 ? byte : byte & (0x3F >> extra);
        std::size_t length = 1;
        while (length <= static_cast<std::size_t>(extra) && i + length < text.size() &&
               (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80)
        {
            c = (c << 6) | (static_cast<unsigned char>(text[i + length]) & 0x3F);
            ++length;
        }
        if (length <= static_cast<std::size_t>(extra))
        {
            // A sequence cut short: one replacement for what there was of it.
            out += u'\uFFFD';
            i += length;
            continue;
        }
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (c < kMinimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        AppendUtf16(out, c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
        {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

BSTR SysAllocStringUtf8(std::string_view text)
{
    std::u16string wide = Utf8ToUtf16(text);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

std::string BstrToUtf8(BSTR bstr)
{
    return bstr == nullptr ? std::string() : Utf16ToUtf8(std::u16string_view(bstr, SysStringLen(bstr)));
}
