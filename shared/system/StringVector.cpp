#include "shared/system/StringVector.h"

#include "shared/system/ValidatePointer.h"

namespace
{
constexpr const char* kFile = "StringVector";
}

CStringVector::CStringVector()
{
    try
    {
        m_strings = std::make_unique<std::vector<std::string>>();
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CError>(kFile, __LINE__, "Constructing a CStringVector"));
    }
}

CStringVector::~CStringVector()
{
    try
    {
        RemoveAll();
        m_strings.reset();
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CError>(kFile, __LINE__, "Destructing a CStringVector"));
    }
}

void CStringVector::Add(const char* text)
{
    VALIDATE_POINTER_VX_v2(text, 0);
    try
    {
        ThrowIfNull(m_strings.get());
        m_strings->emplace_back(text);
        ++m_count;
    }
    catch (...)
    {
        throw WrapCurrentError<CStringVectorError>(
            kFile, __LINE__, FormatText("Adding string '%s' to a CStringVector", text).c_str());
    }
}

const char* CStringVector::Get(std::int32_t index) const
{
    try
    {
        ThrowIfNull(m_strings.get());
        // at() rejects a bad index with a standard exception, which the guard marks as unknown.
        return m_strings->at(static_cast<std::size_t>(index)).c_str();
    }
    catch (...)
    {
        throw WrapCurrentError<CStringVectorError>(
            kFile, __LINE__, FormatText("Getting stringat aindex %d of a CStringVector", index).c_str());
    }
}

void CStringVector::Remove(std::int32_t index)
{
    if (index < 0 || index >= m_count || !m_strings)
    {
        throw NewError<CStringVectorError>(nullptr, kFile, __LINE__,
                                           "Removing string at index %d of a CStringVector", index);
    }
    try
    {
        m_strings->erase(m_strings->begin() + index);
        --m_count;
    }
    catch (...)
    {
        throw WrapCurrentError<CStringVectorError>(
            kFile, __LINE__, FormatText("Removing string at index %d of a CStringVector", index).c_str());
    }
}

void CStringVector::RemoveAll()
{
    try
    {
        if (m_strings)
        {
            // Gives the storage back, not only the strings.
            std::vector<std::string>().swap(*m_strings);
        }
        m_count = 0;
    }
    catch (...)
    {
        throw WrapCurrentError<CStringVectorError>(kFile, __LINE__,
                                                   "Removing all strings from a CStringVector");
    }
}

std::int32_t CStringVector::GetCount() const
{
    return m_count;
}
