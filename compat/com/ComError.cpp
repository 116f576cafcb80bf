#include "compat/com/ComError.h"

#include <cstdio>

namespace
{
const char* KnownMessage(HRESULT hr)
{
    switch (hr)
    {
    case S_OK: return "The operation completed successfully.";
    case E_NOTIMPL: return "Not implemented";
    case E_NOINTERFACE: return "No such interface supported";
    case E_POINTER: return "Invalid pointer";
    case E_ABORT: return "Operation aborted";
    case E_FAIL: return "Unspecified error";
    case E_UNEXPECTED: return "Catastrophic failure";
    case E_ACCESSDENIED: return "Access is denied.";
    case E_HANDLE: return "The handle is invalid.";
    case E_OUTOFMEMORY: return "Not enough memory resources are available to complete this operation.";
    case E_INVALIDARG: return "The parameter is incorrect.";
    default: return nullptr;
    }
}
} // namespace

const char* _com_error::ErrorMessage() const
{
    if (m_message.empty())
    {
        if (const char* known = KnownMessage(m_hr))
        {
            m_message = known;
        }
        else
        {
            char buffer[48];
            std::snprintf(buffer, sizeof buffer, "Unknown error 0x%08X", static_cast<unsigned>(m_hr));
            m_message = buffer;
        }
    }
    return m_message.c_str();
}
