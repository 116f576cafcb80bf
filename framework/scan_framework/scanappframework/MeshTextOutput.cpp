#include "framework/scan_framework/scanappframework/MeshTextOutput.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <unistd.h>
#include <utility>

CMeshTextOutput::CMeshTextOutput(std::string target) : m_file(std::move(target))
{
}

CMeshTextOutput::~CMeshTextOutput()
{
    Discard();
}

bool CMeshTextOutput::Open()
{
    m_error = m_file.Create();
    if (m_error != 0)
    {
        return false;
    }
    m_buffer = std::make_unique<char[]>(kBufferSize + kReserve);
    m_used = 0;
    m_open = true;
    return true;
}

char* CMeshTextOutput::Room(std::size_t bytes)
{
    if (m_used + bytes > kBufferSize)
    {
        Flush();
    }
    return m_buffer.get() + m_used;
}

void CMeshTextOutput::Flush()
{
    const char* data = m_buffer.get();
    std::size_t left = m_used;
    m_used = 0;
    while (left > 0 && m_error == 0)
    {
        const ssize_t written = ::write(m_file.GetDescriptor(), data, left);
        if (written < 0)
        {
            if (errno != EINTR)
            {
                m_error = errno;
            }
            continue;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

void CMeshTextOutput::Text(std::string_view text)
{
    if (!m_open)
    {
        return;
    }
    while (!text.empty())
    {
        const std::size_t piece = text.size() < kReserve ? text.size() : kReserve;
        std::memcpy(Room(piece), text.data(), piece);
        m_used += piece;
        text.remove_prefix(piece);
    }
}

void CMeshTextOutput::NewLine()
{
    Text("\r\n");
}

void CMeshTextOutput::Fixed(double value)
{
    if (!m_open)
    {
        return;
    }
    // The largest double in fixed notation takes 309 digits, six decimals and a sign.
    char* at = Room(330);
    const std::to_chars_result result = std::to_chars(at, at + 330, value, std::chars_format::fixed, 6);
    m_used += static_cast<std::size_t>(result.ptr - at);
}

void CMeshTextOutput::General(double value)
{
    if (!m_open)
    {
        return;
    }
    char* at = Room(32);
    const std::to_chars_result result = std::to_chars(at, at + 32, value, std::chars_format::general, 6);
    m_used += static_cast<std::size_t>(result.ptr - at);
}

void CMeshTextOutput::Integer(std::int64_t value)
{
    if (!m_open)
    {
        return;
    }
    char* at = Room(24);
    const std::to_chars_result result = std::to_chars(at, at + 24, value);
    m_used += static_cast<std::size_t>(result.ptr - at);
}

bool CMeshTextOutput::Commit()
{
    if (!m_open)
    {
        return false;
    }
    Flush();
    m_open = false;
    m_buffer.reset();
    if (m_error == 0)
    {
        m_error = m_file.Commit();
        if (m_error == 0)
        {
            return true;
        }
    }
    m_file.Discard();
    return false;
}

void CMeshTextOutput::Discard()
{
    m_open = false;
    m_buffer.reset();
    m_used = 0;
    m_file.Discard();
}

std::string CMeshTextOutput::GetFailure() const
{
    if (m_error == 0)
    {
        return {};
    }
    return m_file.GetTarget() + ": " + std::strerror(m_error);
}
