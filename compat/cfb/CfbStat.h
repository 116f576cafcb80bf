#pragma once

#include <array>
#include <cstdint>
#include <string>

// What a storage reports about one of its elements (the STATSTG of the
// structured-storage calls, without the parts a direct-mode file has no use for).
struct SCfbStat
{
    std::u16string name;
    std::uint32_t type = 0; // STGTY_STORAGE or STGTY_STREAM
    std::uint64_t size = 0; // streams only
    std::array<std::uint8_t, 16> clsid{};
    std::uint32_t stateBits = 0;
    std::uint64_t creationTime = 0; // FILETIME: 100 ns units since 1601-01-01 UTC
    std::uint64_t modifiedTime = 0;
};
