#pragma once

#include "compat/com/HResult.h"

#include <string>

// The words behind the last failure of this thread's compound-file call: for a
// damaged file what was expected and what was found ("directory entry 7: name
// length 70 bytes, expected an even number from 2 to 64"), for a full disk how much
// room was missing. Empty when the failure needs no more than its code. Every call
// into a file starts with an empty text, like the per-thread error information of
// the COM runtime, which the storage adapter fills from it.
class CCfbError
{
public:
    static const std::string& LastText();
    static void Clear();
    // Records text for this thread and returns hr, so that a failure reads as
    // "return CCfbError::Set(STG_E_..., "...");".
    static HRESULT Set(HRESULT hr, std::string text);
    // A damaged file: STG_E_DOCFILECORRUPT with what was expected and found.
    static HRESULT Damage(std::string text);
};
