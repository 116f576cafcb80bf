#include "framework/scan_framework/scanappframework/MeshTextBuffer.h"

#include <algorithm>
#include <cmath>

namespace
{
// Below this magnitude of the value times 10^6 the product's rounding error is at most 2^-12, so a
// product farther than 2^-10 from a half rounds to the integer printf's exact rounding gives.
constexpr double kFastLimit = 4398046511104.0; // 2^42
constexpr double kHalfMargin = 0.0009765625;   // 2^-10

// "00" to "99".
constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                          "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                          "8081828384858687888990919293949596979899";

// Exactly six digits, with leading zeros.
char* SixDigits(char* at, std::uint32_t value)
{
    const std::uint32_t high = value / 10000;
    const std::uint32_t low = value % 10000;
    std::memcpy(at, kPairs + 2 * high, 2);
    std::memcpy(at + 2, kPairs + 2 * (low / 100), 2);
    std::memcpy(at + 4, kPairs + 2 * (low % 100), 2);
    return at + 6;
}

// Writes value as printf "%f" does when the fast path can vouch for the digits; else returns null.
char* FastFixed(char* at, double value)
{
    const double scaled = std::fabs(value) * 1e6;
    if (!(scaled < kFastLimit))
    {
        return nullptr;
    }
    const double floor = std::floor(scaled);
    if (std::fabs(scaled - floor - 0.5) <= kHalfMargin)
    {
        return nullptr;
    }
    const auto digits = static_cast<std::uint64_t>(scaled - floor < 0.5 ? floor : floor + 1.0);
    if (std::signbit(value))
    {
        *at++ = '-';
    }
    at = CMeshTextBuffer::Digits(at, static_cast<std::uint32_t>(digits / 1000000));
    *at++ = '.';
    return SixDigits(at, static_cast<std::uint32_t>(digits % 1000000));
}
} // namespace

char* CMeshTextBuffer::Digits(char* at, std::uint32_t value)
{
    char reversed[10];
    int count = 0;
    while (value >= 100)
    {
        const std::uint32_t pair = value % 100;
        value /= 100;
        reversed[count++] = kPairs[2 * pair + 1];
        reversed[count++] = kPairs[2 * pair];
    }
    if (value >= 10)
    {
        reversed[count++] = kPairs[2 * value + 1];
        reversed[count++] = kPairs[2 * value];
    }
    else
    {
        reversed[count++] = static_cast<char>('0' + value);
    }
    while (count > 0)
    {
        *at++ = reversed[--count];
    }
    return at;
}

CMeshTextBuffer::CMeshTextBuffer(std::size_t capacity)
    : m_data(std::make_unique<char[]>(std::max(capacity, kChunk))), m_capacity(std::max(capacity, kChunk))
{
}

void CMeshTextBuffer::Overflow(std::size_t bytes)
{
    const std::size_t capacity = std::max(m_capacity * 2, m_used + bytes);
    auto data = std::make_unique<char[]>(capacity);
    std::memcpy(data.get(), m_data.get(), m_used);
    m_data = std::move(data);
    m_capacity = capacity;
}

void CMeshTextBuffer::LongText(std::string_view text)
{
    while (!text.empty())
    {
        const std::size_t chunk = std::min(text.size(), kChunk);
        std::memcpy(Room(chunk), text.data(), chunk);
        m_used += chunk;
        text.remove_prefix(chunk);
    }
}

void CMeshTextBuffer::Fixed(double value)
{
    // The largest double in fixed notation takes 309 digits, six decimals and a sign.
    char* at = Room(330);
    char* end = FastFixed(at, value);
    if (!end)
    {
        end = std::to_chars(at, at + 330, value, std::chars_format::fixed, 6).ptr;
    }
    m_used += static_cast<std::size_t>(end - at);
}

void CMeshTextBuffer::General(double value)
{
    char* at = Room(32);
    m_used +=
        static_cast<std::size_t>(std::to_chars(at, at + 32, value, std::chars_format::general, 6).ptr - at);
}
