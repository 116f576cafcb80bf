#pragma once

#include "compat/Export.h"
#include "compat/com/HResult.h"

#include <string>

// The exception a COM call site raises for a failed HRESULT. Framework guards
// catch it and append its message text to their own context sentence.
class ORVELLE_API _com_error
{
public:
    explicit _com_error(HRESULT hr, std::string description = {})
        : m_hr(hr), m_description(std::move(description))
    {
    }
    virtual ~_com_error() = default;

    HRESULT Error() const { return m_hr; }
    // The system's message text for the code (never empty).
    const char* ErrorMessage() const;
    const std::string& Description() const { return m_description; }

private:
    HRESULT m_hr;
    std::string m_description;
    mutable std::string m_message;
};
