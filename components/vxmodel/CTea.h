#pragma once

#include <array>
#include <cstdint>

// The store's block cipher: standard TEA (Wheeler and Needham), 32 rounds on 64-bit blocks given as
// two 32-bit halves, y first. Built on the stack wherever a block is needed; the default key is the
// store's one key (StoreSecrets), so every TEA operation of the store agrees.
class CTea
{
public:
    using Key = std::array<std::uint32_t, 4>;

    CTea();
    explicit CTea(const Key& key);

    void Encipher(const std::uint32_t in[2], std::uint32_t out[2]) const;
    void Decipher(const std::uint32_t in[2], std::uint32_t out[2]) const;

private:
    std::uint32_t m_rounds = 32;
    std::uint32_t m_delta = 0x9E3779B9u;
    Key m_key;
};
