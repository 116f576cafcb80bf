#pragma once

#include "compat/com/HResult.h"

#include <cstddef>
#include <string>
#include <vector>

// Element signatures: raw RSA without padding, block by block, with the store's 256-bit key pair
// (StoreSecrets). Byte strings are held in std::string.

// Signs `text`: its bytes cut into 32-byte blocks, the last padded with zero bytes, each block put
// through the private-key operation. On success replaces `signature` (64 bytes for a GUID text) and
// gives S_OK; E_FAIL leaves it as it was.
HRESULT CreateSignature(const std::string& text, std::string& signature);

// Runs the public-key operation over each 32-byte block of `signature` and stores the result up to
// its first zero byte in `text`. E_FAIL, with `text` untouched, for an empty signature, one whose
// length is not a whole number of blocks, an unreadable key or a failing block.
HRESULT DecodeSignature(const std::string& signature, std::string& text);

// The block loops under the two above. `length` is the input's length on entry and the output's on
// return (blocks x 32). E_FAIL for a null input, a zero length, an unreadable key or a failing block.
HRESULT RsaPrivateEncryptBlocks(const unsigned char* input, std::size_t& length,
                                std::vector<unsigned char>& output);
HRESULT RsaPublicDecryptBlocks(const unsigned char* input, std::size_t& length,
                               std::vector<unsigned char>& output);
