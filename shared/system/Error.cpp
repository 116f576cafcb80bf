#include "shared/system/Error.h"

#include "compat/com/ComError.h"
#include "shared/system/IErrorManager.h"
#include "shared/system/SystemHelpers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <utility>

namespace
{
void DefaultReport(const char* caption, const char* message)
{
    std::fprintf(stderr, "%s: %s\n", caption, message);
}

CError::ReportHandler g_reportHandler = &DefaultReport;

// Formats into a zero-filled buffer of kMaxMessage + 1 bytes, as the message buffer is sized.
void FormatBounded(char (&buffer)[CError::kMaxMessage + 1], const char* format, va_list args)
{
    std::memset(buffer, 0, sizeof buffer);
    std::vsnprintf(buffer, sizeof buffer, format, args);
}

CRefPtr<IErrorManager> ErrorManager()
{
    return SystemGetErrorManager();
}

HRESULT SendToErrorManager(CError* error, std::int32_t severity, const char* topic)
{
    CRefPtr<IErrorManager> manager = ErrorManager();
    if (!manager)
    {
        return E_FAIL;
    }
    CError* handled = error;
    return manager->HandleError(handled, severity, topic);
}
} // namespace

CError::CError(CError* inner, const char* message, std::int32_t level) : m_inner(inner), m_level(level)
{
    try
    {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
        m_createdSeconds = ms / 1000;
        m_createdMilliseconds = static_cast<std::int32_t>(ms % 1000);
        if (message)
        {
            SetMessage("%s", message);
        }
    }
    catch (...)
    {
        LogAndDelete(WrapCurrentError<CError>("ErrorVX", __LINE__, "Constructing a CError"));
    }
}

CError::~CError()
{
    delete std::exchange(m_inner, nullptr);
}

std::int32_t CError::GetLevel() const
{
    return m_level;
}

std::int32_t CError::GetCode() const
{
    return m_code;
}

std::int32_t CError::GetLine() const
{
    return m_line;
}

const char* CError::GetFile() const
{
    return m_hasFile ? m_file.c_str() : nullptr;
}

void CError::SetLevel(std::int32_t level)
{
    m_level = level;
}

void CError::SetCode(std::int32_t code)
{
    m_code = code;
}

void CError::SetLine(std::int32_t line)
{
    m_line = line;
}

void CError::SetFile(const char* file)
{
    m_hasFile = file != nullptr;
    m_file = file ? file : "";
}

void CError::SetMessage(const char* format, ...)
{
    if (!format)
    {
        return;
    }
    va_list args;
    va_start(args, format);
    SetMessageV(format, args);
    va_end(args);
}

void CError::SetMessageV(const char* format, va_list args)
{
    if (!format)
    {
        return;
    }
    char buffer[kMaxMessage + 1];
    FormatBounded(buffer, format, args);
    // A log record is one line.
    std::size_t out = 0;
    for (const char* in = buffer; *in; ++in)
    {
        if (*in != '\r' && *in != '\n' && *in != '\t')
        {
            m_message[out++] = *in;
        }
    }
    m_message[out] = '\0';
}

void CError::AppendString(const char* format, ...)
{
    if (!format)
    {
        return;
    }
    va_list args;
    va_start(args, format);
    AppendStringV(format, args);
    va_end(args);
}

void CError::AppendStringV(const char* format, va_list args)
{
    if (!format)
    {
        return;
    }
    if (m_message[0] == '\0')
    {
        SetMessageV(format, args);
        return;
    }
    char buffer[kMaxMessage + 1];
    FormatBounded(buffer, format, args);
    const std::size_t used = std::strlen(m_message);
    const std::size_t added = std::min(std::strlen(buffer), kMaxMessage - used);
    std::memcpy(m_message + used, buffer, added);
    m_message[used + added] = '\0';
}

void CError::AdoptInnerError(CError* inner)
{
    if (inner == m_inner)
    {
        return;
    }
    delete std::exchange(m_inner, inner);
}

void CError::SetKey(const char* key)
{
    if (key && *key)
    {
        m_key = key;
    }
}

void CError::SetKeyNoThrow(const char* key) noexcept
{
    try
    {
        SetKey(key);
    }
    catch (...)
    {
        DiscardCurrentError();
    }
}

CError* CError::GetRootCause()
{
    CError* error = this;
    while (error->m_inner)
    {
        error = error->m_inner;
    }
    return error;
}

void CError::Log(void*)
{
    SendToErrorManager(this, eSeveritySilent, "Error logged via old-style CError::Log");
}

void CError::Report()
{
    if (ErrorManager())
    {
        SendToErrorManager(this, eSeverityBug, "Unknown");
        return;
    }
    g_reportHandler("Error", m_message);
}

void CError::Handle(std::int32_t severity, const char* topic)
{
    SendToErrorManager(this, severity, topic ? topic : "NoNameGiven");
}

void CError::HandleTyped(const char* type, const char* topic)
{
    const char* typeText = type ? type : "NoTypeGiven";
    std::int32_t severity = eSeverityBug;
    if (strcasecmp(typeText, "crash") == 0)
    {
        severity = eSeverityCrash;
    }
    else if (strcasecmp(typeText, "warning") == 0)
    {
        severity = eSeveritySilent;
    }
    Handle(severity, topic);
}

void CError::SetReportHandler(ReportHandler handler)
{
    g_reportHandler = handler ? handler : &DefaultReport;
}

void CError::LogAndDelete(CError* error)
{
    if (error)
    {
        error->Log();
        delete error;
    }
}

void CError::HandleAndDelete(CError* error, std::int32_t severity, const char* topic)
{
    if (error)
    {
        error->Handle(severity, topic);
        delete error;
    }
}

std::string FormatTextV(const char* format, va_list args)
{
    if (!format)
    {
        return {};
    }
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
    {
        return {};
    }
    std::string text(static_cast<std::size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

std::string FormatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args);
    va_end(args);
    return text;
}

CError* WrapCurrentErrorAs(CError* fresh, const char* file, int line, const char* message, EComText com,
                           EUnknownText unknown)
{
    try
    {
        throw;
    }
    catch (CError* inner)
    {
        fresh->AdoptInnerError(inner);
        fresh->SetMessage("%s", message ? message : "");
    }
    catch (const _com_error& comError)
    {
        switch (com)
        {
        case EComText::AppendAfterTwoBlanks:
            fresh->SetMessage("%s", message ? message : "");
            fresh->AppendString("  %s", comError.ErrorMessage());
            break;
        case EComText::Append:
            fresh->SetMessage("%s", message ? message : "");
            fresh->AppendString("%s", comError.ErrorMessage());
            break;
        case EComText::WholeMessage:
            fresh->SetMessage("%s", comError.ErrorMessage());
            break;
        }
    }
    catch (...)
    {
        fresh->SetMessage("%s", message ? message : "");
        fresh->AppendString(unknown == EUnknownText::Long ? " An unknown (...) error occurred." : " (...)");
    }
    fresh->SetLine(line);
    fresh->SetFile(file);
    return fresh;
}

void DiscardCurrentError() noexcept
{
    try
    {
        throw;
    }
    catch (CError* error)
    {
        delete error;
    }
    catch (...)
    {
    }
}
