#pragma once

#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <type_traits>
#include <vector>

// The grid byte stream: a null flag byte, the null value, six int32 sizes (width, height, border,
// bytes per row, elements per row, element count), the region of interest as four int32 and the
// cells, border ring included, in storage order. Everything is little-endian. The processing grid
// puts its texture frame (u, v, scale as int32) in front.
namespace MatrixStreamFormat
{
// Elements are copied to and from the stream as the machine holds them.
static_assert(std::endian::native == std::endian::little, "the grid stream is little-endian");

// Bytes of one element in the stream. A `long` travels as the 32-bit value it was on the platform
// the format comes from.
template <class T> inline constexpr int kElementBytes = static_cast<int>(sizeof(T));
template <> inline constexpr int kElementBytes<long> = 4;
template <> inline constexpr int kElementBytes<unsigned long> = 4;

// One element from its stream bytes; false when the bytes cannot be such an element (a flag other
// than 0 or 1).
template <class T> bool Decode(const unsigned char* bytes, T& value)
{
    if constexpr (sizeof(T) == 1 && std::is_same_v<T, bool>)
    {
        if (bytes[0] > 1)
        {
            return false;
        }
        value = bytes[0] != 0;
    }
    else if constexpr (kElementBytes<T> != static_cast<int>(sizeof(T)))
    {
        std::int32_t narrow = 0;
        std::memcpy(&narrow, bytes, sizeof(narrow));
        value = static_cast<T>(narrow);
    }
    else
    {
        std::memcpy(&value, bytes, sizeof(T));
    }
    return true;
}

// The stream bytes of one element; false when the value does not fit the stream's width.
template <class T> bool Encode(const T& value, unsigned char* bytes)
{
    if constexpr (std::is_same_v<T, bool>)
    {
        bytes[0] = value ? 1 : 0;
    }
    else if constexpr (kElementBytes<T> != static_cast<int>(sizeof(T)))
    {
        if (value < INT32_MIN || value > INT32_MAX)
        {
            return false;
        }
        const auto narrow = static_cast<std::int32_t>(value);
        std::memcpy(bytes, &narrow, sizeof(narrow));
    }
    else
    {
        std::memcpy(bytes, &value, sizeof(T));
    }
    return true;
}
} // namespace MatrixStreamFormat

// Reads the fields of a grid stream and refuses, with an IMatrixError naming the field, a stream
// that ends early. Byte blocks are read in steps, so a size claimed by a crafted header never
// allocates more than the stream holds.
class CMatrixStreamReader
{
public:
    explicit CMatrixStreamReader(std::istream& stream) : m_stream(stream) {}

    std::uint8_t ReadByte(const char* field);
    std::int32_t ReadInt32(const char* field);
    std::vector<unsigned char> ReadBytes(std::size_t count, const char* field);

    [[noreturn]] static void Refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));

private:
    std::istream& m_stream;
};

// Writes the fields of a grid stream; an IMatrixError when the stream fails.
class CMatrixStreamWriter
{
public:
    explicit CMatrixStreamWriter(std::ostream& stream) : m_stream(stream) {}

    void WriteByte(std::uint8_t value);
    void WriteInt32(std::int32_t value);
    void WriteBytes(const unsigned char* bytes, std::size_t count);

private:
    std::ostream& m_stream;
};
