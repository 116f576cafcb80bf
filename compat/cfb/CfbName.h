#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Element names of a compound file: up to 31 UTF-16 code units, compared the way
// the format orders siblings (shorter names first, then code unit by code unit
// after upper-casing), which also makes the names case-insensitive.
class CCfbName
{
public:
    static constexpr std::size_t kMaxLength = 31;

    static char16_t ToUpper(char16_t c);
    // < 0, 0 or > 0 in the format's sibling order.
    static int Compare(std::u16string_view a, std::u16string_view b);
    // A name that may be created: 1 to 31 units, none of them NUL, '/', '\', ':' or '!'.
    static bool IsValid(std::u16string_view name);

    // False for malformed UTF-8; the result is not cut to the 31-unit limit, so that
    // an over-long name reaches the storage calls and is refused there.
    static bool FromUtf8(std::string_view utf8, std::u16string& name);
    // Unpaired surrogates become U+FFFD.
    static std::string ToUtf8(std::u16string_view name);
    // The longest prefix of at most 31 units that does not split a surrogate pair.
    static std::u16string_view Truncate(std::u16string_view name);

    struct Less
    {
        using is_transparent = void;
        bool operator()(std::u16string_view a, std::u16string_view b) const { return Compare(a, b) < 0; }
    };
};
