#include "framework/scan_framework/scanappframework/GridTextReader.h"

#include "shared/platform/NativePath.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

namespace
{
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Walks the numbers of the text; a token that is not wholly a number ends the walk.
class CNumberWalker
{
public:
    explicit CNumberWalker(const std::string& text) : m_at(text.data()), m_end(text.data() + text.size()) {}

    std::optional<double> Next()
    {
        while (m_at < m_end && IsSpace(*m_at))
        {
            ++m_at;
        }
        const char* start = m_at;
        while (m_at < m_end && !IsSpace(*m_at))
        {
            ++m_at;
        }
        if (start == m_at)
        {
            return std::nullopt;
        }
        if (*start == '+')
        {
            ++start;
        }
        double value = 0.0;
        const std::from_chars_result result = std::from_chars(start, m_at, value);
        if (result.ec != std::errc() || result.ptr != m_at)
        {
            m_at = m_end;
            return std::nullopt;
        }
        return value;
    }

private:
    const char* m_at;
    const char* m_end;
};
} // namespace

std::int32_t CGridTextReader::Round(double value)
{
    if (std::isnan(value))
    {
        return 0;
    }
    const double rounded = value >= 0.0 ? std::ceil(value - 0.5) : std::floor(value + 0.5);
    if (rounded >= 2147483647.0)
    {
        return INT32_MAX;
    }
    if (rounded <= -2147483648.0)
    {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(rounded);
}

CGridTextReader::EResult CGridTextReader::Read(const std::string& path, std::int32_t& width,
                                               std::int32_t& height, std::vector<SGridTextRecord>& records,
                                               std::string& failure)
{
    const std::string native = NativePath::Normalize(path.c_str());
    std::ifstream file(native, std::ios::binary);
    if (!file)
    {
        failure = native + ": " + std::strerror(errno);
        return eCannotOpen;
    }
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
    {
        failure = native + ": the file could not be read.";
        return eCannotOpen;
    }
    CNumberWalker numbers(text);
    double size[2] = {0.0, 0.0};
    for (double& value : size)
    {
        const std::optional<double> number = numbers.Next();
        value = number ? *number : 0.0;
        if (!std::isfinite(value))
        {
            failure = native + ": the grid size is not a finite number.";
            return eRefused;
        }
    }
    width = size[0] < 0.0 ? 0 : Round(size[0]);
    height = size[1] < 0.0 ? 0 : Round(size[1]);
    if (std::int64_t{width} * height > kMaxCells)
    {
        failure = native + ": a grid of " + std::to_string(width) + " x " + std::to_string(height) +
                  " cells is larger than the " + std::to_string(kMaxCells) + " cells a grid may hold.";
        return eRefused;
    }
    records.clear();
    for (;;)
    {
        double values[5];
        std::size_t count = 0;
        for (; count < 5; ++count)
        {
            const std::optional<double> number = numbers.Next();
            if (!number)
            {
                break;
            }
            if (!std::isfinite(*number))
            {
                failure = native + ": sample " + std::to_string(records.size() + 1) +
                          " holds a value that is not a finite number.";
                return eRefused;
            }
            values[count] = *number;
            if (count == 0 && Round(values[0]) == -1)
            {
                break;
            }
        }
        if (count < 5)
        {
            break;
        }
        records.push_back({Round(values[0]), Round(values[1]), values[2], values[3], values[4]});
    }
    return eRead;
}
