#include "dataprocessing/textureprocessing/FileBytes.h"

#include <bit>
#include <cerrno>
#include <unistd.h>

namespace FileBytes
{
void PutUInt32(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void PutUInt64(std::uint8_t* at, std::uint64_t value)
{
    PutUInt32(at, static_cast<std::uint32_t>(value));
    PutUInt32(at + 4, static_cast<std::uint32_t>(value >> 32));
}

std::uint32_t GetUInt32(const std::uint8_t* at)
{
    return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 |
           std::uint32_t{at[3]} << 24;
}

std::uint64_t GetUInt64(const std::uint8_t* at)
{
    return std::uint64_t{GetUInt32(at)} | std::uint64_t{GetUInt32(at + 4)} << 32;
}

void SwapToFileOrder(std::int32_t* values, std::size_t count)
{
    if constexpr (std::endian::native == std::endian::big)
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            values[i] = static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(values[i])));
        }
    }
    else
    {
        (void)values;
        (void)count;
    }
}

int WriteAll(int descriptor, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0)
    {
        const ssize_t written = ::write(descriptor, bytes, size);
        if (written < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return errno;
        }
        if (written == 0)
        {
            return EIO;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}
} // namespace FileBytes
