#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The 64-byte record in which every device command and every reply travels on the command pipe.
// Little-endian; the fields are read and written byte by byte through the offsets below, which the
// scan comm and the simulated scanner share.
struct DeviceCommand
{
    static constexpr std::size_t kSize = 64;
    static constexpr std::uint16_t kMagic = 0xBEEF;

    static constexpr std::size_t kMagicOffset = 0;
    static constexpr std::size_t kTypeOffset = 2;
    // In a reply, 0 means the device accepted the command.
    static constexpr std::size_t kInfoOffset = 3;
    static constexpr std::size_t kSizeOffset = 6;
    static constexpr std::size_t kParamsOffset = 8;

    // CMD_BULK_TRANSFER parameters.
    static constexpr std::size_t kBulkKindOffset = 8;
    static constexpr std::size_t kBulkOperationOffset = 9;
    static constexpr std::size_t kBulkTargetOffset = 10;
    static constexpr std::size_t kBulkViaPipeOffset = 11;
    static constexpr std::size_t kBulkAddressOffset = 12;
    static constexpr std::size_t kBulkLengthOffset = 16;
    static constexpr std::size_t kBulkDataOffset = 20;
    static constexpr std::size_t kBulkInlineMax = 44;
    // Overlaps the inline data, which carries nothing when the data travels on the pipe.
    static constexpr std::size_t kBulkChecksumOffset = 24;

    // Status query (type 25): bits 0 and 1 of this reply byte say the imager is still busy.
    static constexpr std::size_t kImagerBusyOffset = 42;
    // Status monitoring (type 32): parameter byte and the reply's data-pending byte.
    static constexpr std::size_t kMonitoringOffset = 8;
    static constexpr std::uint8_t kMonitoringOn = 80;

    // The type a device writes into a placeholder reply that the host must skip.
    static constexpr std::uint8_t kPlaceholderType = '!';

    enum EType : std::uint8_t
    {
        kImagerStop = 2,
        kBulkTransfer = 5,
        kHardwareRevision = 9,
        kStatusQuery = 25,
        kStartImaging = 27,
        kStatusMonitoring = 32,
    };

    enum EBulkOperation : std::uint8_t
    {
        kBulkRead = 0,
        kBulkWrite = 1,
    };

    std::array<std::uint8_t, kSize> bytes{};

    // Magic, type, reserved bytes 0, size 64 and every parameter byte 0.
    static DeviceCommand Make(std::uint8_t type)
    {
        DeviceCommand command;
        command.SetU16(kMagicOffset, kMagic);
        command.bytes[kTypeOffset] = type;
        command.SetU16(kSizeOffset, static_cast<std::uint16_t>(kSize));
        return command;
    }

    std::uint8_t Type() const { return bytes[kTypeOffset]; }
    std::uint8_t U8(std::size_t offset) const { return bytes[offset]; }
    std::uint16_t U16(std::size_t offset) const
    {
        return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
    }
    std::uint32_t U32(std::size_t offset) const
    {
        return static_cast<std::uint32_t>(bytes[offset]) |
               (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
               (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
               (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
    }
    void SetU8(std::size_t offset, std::uint8_t value) { bytes[offset] = value; }
    void SetU16(std::size_t offset, std::uint16_t value)
    {
        bytes[offset] = static_cast<std::uint8_t>(value);
        bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    void SetU32(std::size_t offset, std::uint32_t value)
    {
        for (std::size_t i = 0; i < 4; ++i)
        {
            bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }
    void SetU64(std::size_t offset, std::uint64_t value)
    {
        SetU32(offset, static_cast<std::uint32_t>(value));
        SetU32(offset + 4, static_cast<std::uint32_t>(value >> 32));
    }
    std::uint8_t* Data() { return bytes.data(); }
    const std::uint8_t* Data() const { return bytes.data(); }
};
static_assert(sizeof(DeviceCommand) == DeviceCommand::kSize);

// The sum that guards a bulk transfer on the pipe: 16 bits with the carry added back in.
inline std::uint16_t BulkChecksum(const std::uint8_t* data, std::size_t length)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < length; ++i)
    {
        const std::uint32_t t = sum + data[i];
        sum = (t + (t >> 16)) & 0xFFFFu;
    }
    return static_cast<std::uint16_t>(sum);
}
