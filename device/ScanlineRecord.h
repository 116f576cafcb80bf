#pragma once

#include <cstddef>
#include <cstdint>

// The fields of an image-pipe record that the read path frames it by. The record begins with the
// 160-byte sub-frame header (CZoranUSB2ScanlineHeader reads all of it); the scan comm and the
// simulated scanner share these offsets.
namespace ScanlineRecord
{
constexpr std::size_t kHeaderSize = 160;
// A record of the image pipe never exceeds one pool slot: 3 MiB of samples behind the header.
constexpr std::uint32_t kSlotSize = 3 * 1024 * 1024 + 160;

constexpr std::size_t kMagicOffset = 0;
constexpr std::size_t kInfoTypeOffset = 2;
// Bit 0: the device is producing images.
constexpr std::size_t kFlagsOffset = 3;
constexpr std::size_t kLengthOffset = 4;
constexpr std::size_t kSequenceOffset = 8;
constexpr std::size_t kTimeStampOffset = 12;
constexpr std::size_t kRowsOffset = 20;
constexpr std::size_t kColumnsOffset = 22;
constexpr std::size_t kSubFrameCountOffset = 24;
// Shifted right by 3: 1 for one byte per sample, anything else two.
constexpr std::size_t kSampleWidthOffset = 27;
// Nonzero: the image has layout code 0.
constexpr std::size_t kLayoutOffset = 31;

enum EInfoType : std::uint8_t
{
    kStatus = 1,
    kLinearImage = 2,
    kAreaImage = 3,
    kAreaImage2 = 4,
};

inline std::uint16_t ReadU16(const std::uint8_t* record, std::size_t offset)
{
    return static_cast<std::uint16_t>(record[offset] | (record[offset + 1] << 8));
}
inline std::uint32_t ReadU32(const std::uint8_t* record, std::size_t offset)
{
    return static_cast<std::uint32_t>(record[offset]) |
           (static_cast<std::uint32_t>(record[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(record[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(record[offset + 3]) << 24);
}
inline void WriteU16(std::uint8_t* record, std::size_t offset, std::uint16_t value)
{
    record[offset] = static_cast<std::uint8_t>(value);
    record[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}
inline void WriteU32(std::uint8_t* record, std::size_t offset, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
    {
        record[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}
// Bytes per sample that the sample width code announces.
inline std::uint32_t SampleWidth(const std::uint8_t* record)
{
    return (record[kSampleWidthOffset] >> 3) == 1 ? 1u : 2u;
}
} // namespace ScanlineRecord
