#include "shared/system/BasicText.h"

#include "shared/system/Error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
constexpr const char* kFile = "BasicText";

template <class Work> auto Guarded(const char* message, Work work)
{
    try
    {
        return work();
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(kFile, __LINE__, message, EComText::Append, EUnknownText::Short);
    }
}
} // namespace

const char* CBasicText::GetText() const
{
    return m_text.c_str();
}

void CBasicText::SetText(const char* text, std::size_t n)
{
    Guarded("Error in method SetText()",
            [&]
            {
                if (!text || n == 0)
                {
                    m_text.clear();
                    return;
                }
                m_text.assign(text, strnlen(text, n));
            });
}

void CBasicText::SetText(const char* text)
{
    Guarded("Error in method SetText()",
            [&]
            {
                if (!text)
                {
                    m_text.clear();
                    return;
                }
                m_text.assign(text);
            });
}

void CBasicText::Append(const char* text)
{
    Guarded("Error in method Append()",
            [&]
            {
                if (text)
                {
                    m_text.append(text);
                }
            });
}

void CBasicText::Empty()
{
    Guarded("Error in method Empty()", [&] { m_text.clear(); });
}

void CBasicText::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    try
    {
        if (!format)
        {
            m_text.clear();
        }
        else
        {
            char buffer[kFormatBuffer] = {};
            std::vsnprintf(buffer, sizeof buffer, format, args);
            m_text.assign(buffer);
        }
    }
    catch (...)
    {
        va_end(args);
        throw WrapCurrentError<CError>(kFile, __LINE__, "Error in method Format()", EComText::Append,
                                       EUnknownText::Short);
    }
    va_end(args);
}

std::size_t CBasicText::GetLength() const
{
    return m_text.size();
}

bool CBasicText::IsEmpty() const
{
    return m_text.empty();
}

bool CBasicText::IsEqual(const IText& other) const
{
    return Guarded("Attempted to compare (==) an IText to a BasicText object",
                   [&]
                   {
                       const char* text = other.GetText();
                       return text != nullptr && m_text == text;
                   });
}

bool CBasicText::IsEqual(const char* text) const
{
    return text != nullptr && m_text == text;
}

CBasicText& CBasicText::operator=(const char* text)
{
    Guarded("Error in method operator=()", [&] { SetText(text); });
    return *this;
}
