#include "framework/scan_framework/scanappframework/MatrixStreamFormat.h"

#include "framework/scan_framework/scanappframework/IMatrixError.h"

#include <algorithm>
#include <cstdarg>
#include <istream>
#include <ostream>

namespace
{
// Large enough to read a grid quickly, small enough that a lying header costs nothing.
constexpr std::size_t kReadStep = std::size_t{1} << 20;
} // namespace

void CMatrixStreamReader::Refuse(const char* format, ...)
{
    auto* error = new IMatrixError();
    va_list args;
    va_start(args, format);
    error->SetMessageV(format, args);
    va_end(args);
    throw error;
}

std::vector<unsigned char> CMatrixStreamReader::ReadBytes(std::size_t count, const char* field)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(std::min(count, kReadStep));
    while (bytes.size() < count)
    {
        const std::size_t done = bytes.size();
        const std::size_t step = std::min(count - done, kReadStep);
        bytes.resize(done + step);
        m_stream.read(reinterpret_cast<char*>(bytes.data() + done), static_cast<std::streamsize>(step));
        if (static_cast<std::size_t>(m_stream.gcount()) != step)
        {
            Refuse("The matrix stream ends inside its %s: %zu bytes expected, %zu found.", field, count,
                   done + static_cast<std::size_t>(m_stream.gcount()));
        }
    }
    return bytes;
}

std::uint8_t CMatrixStreamReader::ReadByte(const char* field)
{
    return ReadBytes(1, field)[0];
}

std::int32_t CMatrixStreamReader::ReadInt32(const char* field)
{
    const std::vector<unsigned char> bytes = ReadBytes(4, field);
    const std::uint32_t value = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
    return static_cast<std::int32_t>(value);
}

void CMatrixStreamWriter::WriteBytes(const unsigned char* bytes, std::size_t count)
{
    m_stream.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
    if (!m_stream)
    {
        throw new IMatrixError(nullptr, "Could not write the matrix stream.");
    }
}

void CMatrixStreamWriter::WriteByte(std::uint8_t value)
{
    WriteBytes(&value, 1);
}

void CMatrixStreamWriter::WriteInt32(std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    const unsigned char bytes[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                    static_cast<unsigned char>(bits >> 16),
                                    static_cast<unsigned char>(bits >> 24)};
    WriteBytes(bytes, 4);
}
