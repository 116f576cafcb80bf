#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 and UTF-16 for the stand-ins that keep their texts as UTF-16 (BSTRs, compound file element
// names) and for whatever hands them the suite's UTF-8 texts.
class CUtf
{
public:
    static constexpr bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
    static constexpr bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

    // Reads the code point that starts at `at` (which must be inside the text) and moves `at` past it.
    // A malformed sequence (a stray or unknown byte, a sequence cut short, an overlong form, a
    // surrogate, a value past U+10FFFF) gives false, with `at` moved past the bytes that one
    // replacement character stands for.
    static bool ReadUtf8(std::string_view text, std::size_t& at, char32_t& c);
    // c: a code point up to U+10FFFF.
    static void AppendUtf8(std::string& out, char32_t c);
    static void AppendUtf16(std::u16string& out, char32_t c);

    // Malformed sequences become U+FFFD; a valid text converted and back is unchanged.
    static std::u16string ToUtf16(std::string_view utf8);
    // Unpaired surrogates become U+FFFD.
    static std::string ToUtf8(std::u16string_view utf16);
};
