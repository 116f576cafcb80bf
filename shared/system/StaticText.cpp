#include "shared/system/StaticText.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
constexpr const char* kFile = "StaticText";

// The text's failures end here: logged, and the text keeps what it had.
template <class Work> void Logged(const char* message, Work work)
{
    try
    {
        work();
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CStaticTextError>(kFile, __LINE__, message));
    }
}
} // namespace

CStaticText::CStaticText(const char* text)
{
    SetText(text);
}

CStaticText::~CStaticText()
{
    m_buffer[0] = '\0';
}

void CStaticText::Store(const char* text, std::size_t count)
{
    const std::size_t length = strnlen(text, std::min(count, kMaxLength));
    std::memmove(m_buffer, text, length);
    m_buffer[length] = '\0';
}

const char* CStaticText::GetText() const
{
    return m_buffer;
}

void CStaticText::SetText(const char* text, std::size_t n)
{
    try
    {
        if (!text || n == 0)
        {
            m_buffer[0] = '\0';
            return;
        }
        Store(text, n);
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CStaticTextError>(
            kFile, __LINE__,
            FormatText("Tried to set %zu character of text in method SetText()", n).c_str()));
    }
}

void CStaticText::SetText(const char* text)
{
    Logged("Tried to put text into the static text object in method SetText()",
           [&]
           {
               if (!text)
               {
                   m_buffer[0] = '\0';
                   return;
               }
               Store(text, kMaxLength);
           });
}

void CStaticText::Append(const char* text)
{
    Logged("Tried to append data to the end of the string in method Append()",
           [&]
           {
               if (!text)
               {
                   return;
               }
               const std::size_t used = std::strlen(m_buffer);
               const std::size_t added = strnlen(text, kMaxLength - used);
               std::memmove(m_buffer + used, text, added);
               m_buffer[used + added] = '\0';
           });
}

void CStaticText::Empty()
{
    m_buffer[0] = '\0';
}

void CStaticText::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Logged("Tried to format the specified text in method Format()",
           [&]
           {
               if (!format)
               {
                   m_buffer[0] = '\0';
                   return;
               }
               // Formatted aside first: the arguments may point into this very text.
               char formatted[kCapacity] = {};
               std::vsnprintf(formatted, sizeof formatted, format, args);
               std::memcpy(m_buffer, formatted, sizeof formatted);
           });
    va_end(args);
}

std::size_t CStaticText::GetLength() const
{
    return std::strlen(m_buffer);
}

bool CStaticText::IsEmpty() const
{
    bool empty = true;
    Logged("Tried to check if the text was empty in method CStaticText::IsEmpty()",
           [&] { empty = m_buffer[0] == '\0'; });
    return empty;
}

bool CStaticText::IsEqual(const IText& other) const
{
    try
    {
        const char* text = other.GetText();
        return text != nullptr && std::strcmp(m_buffer, text) == 0;
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(kFile, __LINE__,
                                       "Attempted to compare (==) an IText to a StaticText object");
    }
}

bool CStaticText::IsEqual(const char* text) const
{
    return text != nullptr && std::strcmp(m_buffer, text) == 0;
}

CStaticText& CStaticText::operator=(const char* text)
{
    Logged("Tried to set the text contents in method operator=()", [&] { SetText(text); });
    return *this;
}
