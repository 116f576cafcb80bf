#include "compat/com/Bstr.h"

#include "compat/Utf.h"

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
    return CUtf::ToUtf16(text);
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    return CUtf::ToUtf8(text);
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
