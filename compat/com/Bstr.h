#pragma once

#include "compat/Export.h"
#include "compat/com/ComTypes.h"
#include "compat/com/HResult.h"

#include <string>
#include <string_view>

// BSTR: a UTF-16 text preceded by its length in bytes (32 bits) and followed
// by a zero unit. The pointer points at the first unit. A null BSTR is the
// empty text. Every BSTR comes from these functions and goes back through
// SysFreeString; nothing else may free one.

// A copy of a zero-terminated text; null for a null text or no memory.
ORVELLE_API BSTR SysAllocString(const OLECHAR* text);
// `length` units copied from `text` (may hold zeros), or left uninitialised
// (but terminated) when `text` is null.
ORVELLE_API BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// A BSTR of `length` bytes, copied from `bytes` when not null.
ORVELLE_API BSTR SysAllocStringByteLen(const char* bytes, UINT length);
// Replaces *bstr by a copy of `text`; FALSE (leaving *bstr) when out of memory.
ORVELLE_API INT SysReAllocString(BSTR* bstr, const OLECHAR* text);
ORVELLE_API INT SysReAllocStringLen(BSTR* bstr, const OLECHAR* text, UINT length);
ORVELLE_API void SysFreeString(BSTR bstr);
// Length in units (0 for null).
ORVELLE_API UINT SysStringLen(BSTR bstr);
ORVELLE_API UINT SysStringByteLen(BSTR bstr);

// Conversions between the suite's UTF-8 texts and UTF-16. Invalid sequences
// become U+FFFD; a text converted and back is unchanged when it was valid.
ORVELLE_API std::u16string Utf8ToUtf16(std::string_view text);
ORVELLE_API std::string Utf16ToUtf8(std::u16string_view text);
// A new BSTR from UTF-8 (null when out of memory).
ORVELLE_API BSTR SysAllocStringUtf8(std::string_view text);
// The BSTR's text as UTF-8 (empty for null).
ORVELLE_API std::string BstrToUtf8(BSTR bstr);
// Length of a zero-terminated UTF-16 text (0 for null).
ORVELLE_API std::size_t OleStrLen(const OLECHAR* text);
