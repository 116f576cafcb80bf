#include "shared/system/Text.h"

#include "shared/system/IErrorManager.h"
#include "shared/system/SystemHelpers.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace
{
constexpr const char* kFile = "Text";

template <class Work> auto Guarded(const char* message, Work work)
{
    try
    {
        return work();
    }
    catch (...)
    {
        throw WrapCurrentError<CTextError>(kFile, __LINE__, message);
    }
}
} // namespace

CText::CText(const char* text)
{
    try
    {
        CopyText(text, 0);
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CError>(kFile, __LINE__, "Constructing a CText(LPCTSTR const) object"));
    }
}

CText::CText(const IText& other)
{
    try
    {
        CopyText(other.GetText(), 0);
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CError>(kFile, __LINE__, "Constructing a CText(const CText &) object"));
    }
}

CText::CText(const CText& other) : CText(static_cast<const IText&>(other))
{
}

CText::~CText()
{
    delete[] m_buffer;
}

void CText::CopyText(const char* text, std::size_t count)
{
    if (text == m_buffer || (text && m_buffer && std::strcmp(text, m_buffer) == 0))
    {
        return;
    }
    try
    {
        // Copy first: the source may live inside the buffer being replaced.
        char* fresh = nullptr;
        if (text)
        {
            const std::size_t length = count == 0 ? std::strlen(text) : strnlen(text, count);
            // Sized by what is copied, not by the limit asked for: a limit far beyond the text (up
            // to SIZE_MAX, where count + 1 wraps to 0) must neither overflow nor waste memory.
            fresh = new char[length + 1]();
            std::memcpy(fresh, text, length);
        }
        delete[] m_buffer;
        m_buffer = fresh;
    }
    catch (...)
    {
        throw WrapCurrentError<CTextError>(kFile, __LINE__, "CText::CopyText() is unable to allocate a text buffer");
    }
}

const char* CText::GetText() const
{
    auto lock = Lock();
    return m_buffer && m_buffer[0] ? m_buffer : nullptr;
}

void CText::SetText(const char* text, std::size_t n)
{
    auto lock = Lock();
    Guarded(FormatText("Tried to store text up to length %zu in method CText::SetText()", n).c_str(),
            [&] { CopyText(text, n); });
}

void CText::SetText(const char* text)
{
    auto lock = Lock();
    Guarded("Tried to set the internal string to be the given text in method CText::SetText()",
            [&] { CopyText(text, 0); });
}

void CText::Append(const char* text)
{
    auto lock = Lock();
    if (!text || !*text)
    {
        return;
    }
    Guarded("CText::Appendis trying to allocate a text buffer", [&] {
        if (m_buffer && m_buffer[0])
        {
            const std::size_t oldLength = std::strlen(m_buffer);
            const std::size_t addLength = std::strlen(text);
            char* fresh = new char[oldLength + addLength + 1]();
            std::memcpy(fresh, m_buffer, oldLength);
            std::memcpy(fresh + oldLength, text, addLength);
            delete[] m_buffer;
            m_buffer = fresh;
        }
        else
        {
            CopyText(text, 0);
        }
    });
}

void CText::Empty()
{
    auto lock = Lock();
    delete[] m_buffer;
    m_buffer = nullptr;
}

void CText::Format(const char* format, ...)
{
    auto lock = Lock();
    if (!format)
    {
        return;
    }
    char buffer[kFormatBuffer] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    CopyText(buffer, 0);
}

void CText::FormatWithSize(const char* format, std::uint32_t size, ...)
{
    auto lock = Lock();
    if (!format || size == 0)
    {
        return;
    }
    std::vector<char> buffer(size, '\0');
    va_list args;
    va_start(args, size);
    const int needed = std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    if (needed >= 0 && static_cast<std::uint32_t>(needed) >= size)
    {
        // Only reported where someone listens; the text that fit is used all the same.
        if (CRefPtr<IErrorManager> manager = SystemGetErrorManager())
        {
            CError report;
            report.SetMessage("Input buffer size %u not large enough to complete format text", size);
            report.SetLine(__LINE__);
            report.SetFile(kFile);
            CError* handled = &report;
            manager->HandleError(handled, eSeveritySilent, "Internal.Text");
        }
    }
    CopyText(buffer.data(), 0);
}

std::size_t CText::GetLength() const
{
    auto lock = Lock();
    return m_buffer ? std::strlen(m_buffer) : 0;
}

bool CText::IsEmpty() const
{
    return GetLength() == 0;
}

bool CText::IsEqual(const char* text) const
{
    auto lock = Lock();
    if (!text)
    {
        return m_buffer == nullptr;
    }
    return m_buffer && std::strcmp(m_buffer, text) == 0;
}

bool CText::IsEqual(const IText& other) const
{
    return IsEqual(other.GetText());
}

bool CText::IsEqualNoCase(const char* text) const
{
    auto lock = Lock();
    if (!text)
    {
        return m_buffer == nullptr;
    }
    return m_buffer && strcasecmp(m_buffer, text) == 0;
}

bool CText::IsEqualNoCase(const CText& other) const
{
    if (&other == this)
    {
        return true;
    }
    auto lock = Lock();
    auto otherLock = other.Lock();
    if (!m_buffer && !other.m_buffer)
    {
        return true;
    }
    return m_buffer && other.m_buffer && strcasecmp(m_buffer, other.m_buffer) == 0;
}

char CText::GetAt(std::uint32_t index) const
{
    auto lock = Lock();
    return index < GetLength() ? m_buffer[index] : '\0';
}

std::int32_t CText::ToInt() const
{
    auto lock = Lock();
    if (!m_buffer || !m_buffer[0])
    {
        return 0;
    }
    return Guarded("Tried to convert to an integer in method CText::ToInt()",
                   [&] {
                       // Out-of-range values saturate, as the C runtime's conversion does.
                       const long long value = std::strtoll(m_buffer, nullptr, 10);
                       return static_cast<std::int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
                   });
}

std::uint32_t CText::ToUnsignedInt() const
{
    auto lock = Lock();
    if (!m_buffer || !m_buffer[0])
    {
        return 0;
    }
    return Guarded("Tried to convert to an unsigned integer in method CText::ToUnsignedInt()",
                   [&] {
                       // Read in 32 bits as the C runtime does: a negative value wraps, a value too
                       // large for 32 bits saturates.
                       const long long value = std::strtoll(m_buffer, nullptr, 10);
                       if (value > static_cast<long long>(UINT32_MAX) ||
                           value < -static_cast<long long>(UINT32_MAX))
                       {
                           return UINT32_MAX;
                       }
                       return static_cast<std::uint32_t>(value);
                   });
}

CText& CText::operator=(const IText& other)
{
    if (&other != this)
    {
        auto lock = Lock();
        CopyText(other.GetText(), 0);
    }
    return *this;
}

CText& CText::operator=(const CText& other)
{
    return *this = static_cast<const IText&>(other);
}

CText& CText::operator=(const char* text)
{
    auto lock = Lock();
    CopyText(text, 0);
    return *this;
}

CTextLocalLock* CText::CreateLocalLock() const
{
    return new CTextLocalLock();
}
