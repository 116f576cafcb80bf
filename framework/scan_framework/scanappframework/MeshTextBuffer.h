#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

// Text of the mesh files being formatted: numbers as the C library and the standard streams format
// them, without their per-call cost, and line ends as CR LF, as the files have always been written.
// The buffer grows as needed; a file output empties it into its file instead (Overflow).
class CMeshTextBuffer
{
public:
    explicit CMeshTextBuffer(std::size_t capacity = std::size_t{1} << 16);
    CMeshTextBuffer(const CMeshTextBuffer&) = delete;
    CMeshTextBuffer& operator=(const CMeshTextBuffer&) = delete;
    virtual ~CMeshTextBuffer() = default;

    void Text(std::string_view text)
    {
        if (text.size() > kChunk)
        {
            LongText(text);
            return;
        }
        std::memcpy(Room(text.size()), text.data(), text.size());
        m_used += text.size();
    }
    void NewLine() { Text("\r\n"); }
    // printf "%f": fixed, six decimals.
    void Fixed(double value);
    // The stream default (printf "%g"): six significant digits.
    void General(double value);
    void Integer(std::int64_t value)
    {
        char* at = Room(24);
        m_used += static_cast<std::size_t>(std::to_chars(at, at + 24, value).ptr - at);
    }
    // The decimal digits of a value below 2^32 at at; returns the end. Faster than to_chars for the
    // millions of vertex numbers of a mesh file.
    static char* Digits(char* at, std::uint32_t value);

    // Room for bytes written directly, ended by Advance(the end of what was written).
    char* Reserve(std::size_t bytes) { return Room(bytes); }
    void Advance(const char* end) { m_used = static_cast<std::size_t>(end - m_data.get()); }

    std::string_view View() const { return {m_data.get(), m_used}; }
    void Clear() { m_used = 0; }

protected:
    // The most one call writes at once.
    static constexpr std::size_t kChunk = 512;

    char* Room(std::size_t bytes)
    {
        if (m_used + bytes > m_capacity)
        {
            Overflow(bytes);
        }
        return m_data.get() + m_used;
    }
    // Makes room for bytes more; the buffer itself grows.
    virtual void Overflow(std::size_t bytes);
    void LongText(std::string_view text);

    std::unique_ptr<char[]> m_data;
    std::size_t m_capacity;
    std::size_t m_used = 0;
};
