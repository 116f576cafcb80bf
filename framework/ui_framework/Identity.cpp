#include "framework/ui_framework/Identity.h"

#include "shared/system/Error.h"

#include <cstdio>

CIdentity::CIdentity(std::int32_t id, const char* name) : m_id(id)
{
    if (name)
    {
        m_name = name;
    }
    else
    {
        m_name = std::to_string(id);
    }
    UpdateAnonymousName();
}

void CIdentity::UpdateAnonymousName()
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "Anonymous: %d", m_id);
    m_anonymous = buffer;
}

std::int32_t CIdentity::GetId() const
{
    return m_id;
}

void CIdentity::SetId(std::int32_t id)
{
    m_id = id;
    UpdateAnonymousName();
}

const char* CIdentity::GetName() const
{
    try
    {
        return m_name.empty() ? m_anonymous.c_str() : m_name.c_str();
    }
    catch (...)
    {
        throw WrapCurrentError<CError>("Identifiable", __LINE__, "Unable to return the name of an Identity.",
                                       EComText::Append, EUnknownText::Short);
    }
}

void CIdentity::SetName(const char* name)
{
    if (!name)
    {
        return;
    }
    try
    {
        m_name = name;
    }
    catch (...)
    {
        throw WrapCurrentError<CError>("Identifiable", __LINE__,
                                       FormatText("Unable to set the name of an Identity to be: %s.", name).c_str());
    }
}

bool CIdentity::IsSameId(const IIdentity* other) const
{
    return other && other->GetId() == GetId();
}
