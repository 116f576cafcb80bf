#include "compat/cfb/CfbError.h"

#include <utility>

namespace
{
std::string& Text()
{
    thread_local std::string text;
    return text;
}
} // namespace

const std::string& CCfbError::LastText()
{
    return Text();
}

void CCfbError::Clear()
{
    Text().clear();
}

HRESULT CCfbError::Set(HRESULT hr, std::string text)
{
    Text() = std::move(text);
    return hr;
}

HRESULT CCfbError::Damage(std::string text)
{
    return Set(STG_E_DOCFILECORRUPT, std::move(text));
}
