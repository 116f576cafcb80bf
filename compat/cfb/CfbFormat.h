#pragma once

#include <cstddef>
#include <cstdint>

// The on-disk layout of a version 3 compound file: sizes, special sector numbers
// and the offsets of the header and directory-entry fields. Reader and writer both
// use these names, so the two can be checked against each other at a glance.
namespace cfb
{
constexpr std::uint32_t kSectorSize = 512;
constexpr std::uint32_t kMiniSectorSize = 64;
constexpr std::uint64_t kMiniCutoff = 4096;
constexpr std::uint32_t kTableEntriesPerSector = kSectorSize / 4;
constexpr std::uint32_t kDifatEntriesPerSector = kTableEntriesPerSector - 1;
constexpr std::uint32_t kHeaderDifatEntries = 109;
constexpr std::uint32_t kEntrySize = 128;
constexpr std::uint32_t kEntriesPerSector = kSectorSize / kEntrySize;
constexpr std::uint64_t kMaxStreamSize = 0x80000000u;

// Values of allocation-table entries and directory links.
constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFAu;
constexpr std::uint32_t kDifatSector = 0xFFFFFFFCu;
constexpr std::uint32_t kFatSector = 0xFFFFFFFDu;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFFu;
constexpr std::uint32_t kNoEntry = 0xFFFFFFFFu;

constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::uint16_t kMinorVersion = 0x003E;
constexpr std::uint16_t kMajorVersion = 3;
constexpr std::uint16_t kByteOrderMark = 0xFFFE;
constexpr std::uint16_t kSectorShift = 9;
constexpr std::uint16_t kMiniSectorShift = 6;

// Byte offsets in the header (the file's first 512 bytes).
namespace header
{
constexpr std::size_t kSignature = 0;
constexpr std::size_t kMinorVersion = 24;
constexpr std::size_t kMajorVersion = 26;
constexpr std::size_t kByteOrder = 28;
constexpr std::size_t kSectorShift = 30;
constexpr std::size_t kMiniSectorShift = 32;
constexpr std::size_t kDirectorySectorCount = 40;
constexpr std::size_t kFatSectorCount = 44;
constexpr std::size_t kFirstDirectorySector = 48;
constexpr std::size_t kMiniStreamCutoff = 56;
constexpr std::size_t kFirstMiniFatSector = 60;
constexpr std::size_t kMiniFatSectorCount = 64;
constexpr std::size_t kFirstDifatSector = 68;
constexpr std::size_t kDifatSectorCount = 72;
constexpr std::size_t kDifat = 76;
} // namespace header

// Byte offsets in a 128-byte directory entry.
namespace entry
{
constexpr std::size_t kName = 0;
constexpr std::size_t kNameField = 64; // 32 UTF-16 units, the last one NUL
constexpr std::size_t kNameLength = 64;
constexpr std::size_t kType = 66;
constexpr std::size_t kColor = 67;
constexpr std::size_t kLeft = 68;
constexpr std::size_t kRight = 72;
constexpr std::size_t kChild = 76;
constexpr std::size_t kClsid = 80;
constexpr std::size_t kStateBits = 96;
constexpr std::size_t kCreationTime = 100;
constexpr std::size_t kModifiedTime = 108;
constexpr std::size_t kStartSector = 116;
constexpr std::size_t kSize = 120;
} // namespace entry

inline std::uint16_t Get16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t Get32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t Get64(const std::uint8_t* p)
{
    return static_cast<std::uint64_t>(Get32(p)) | (static_cast<std::uint64_t>(Get32(p + 4)) << 32);
}
inline void Put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void Put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
    {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}
inline void Put64(std::uint8_t* p, std::uint64_t v)
{
    Put32(p, static_cast<std::uint32_t>(v));
    Put32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

// Sector n starts after the header, which takes the place of sector -1.
inline std::uint64_t SectorOffset(std::uint32_t sector)
{
    return (static_cast<std::uint64_t>(sector) + 1) * kSectorSize;
}
inline std::uint64_t DivideUp(std::uint64_t value, std::uint64_t unit)
{
    return (value + unit - 1) / unit;
}
// Streams below the cut-off live in mini sectors inside the mini stream.
inline bool IsMini(std::uint64_t size)
{
    return size < kMiniCutoff;
}
} // namespace cfb
