#pragma once

#include "compat/Export.h"

#include <cstdarg>
#include <cstdint>
#include <string>

// Severities of handled errors, as the activity log names them.
enum ESeverity : std::int32_t
{
    eSeverityExplain = 1,
    eSeverityBug = 2,
    eSeverityCrash = 3,
    eSeveritySilent = 4,
};

// The exception object of the framework. Errors are created on the heap, thrown by pointer, and
// wrapped by callers as the inner cause of a new error that adds their own context. Deleting the
// outermost error deletes the whole chain.
class ORVELLE_API CError
{
public:
    static constexpr std::size_t kMaxMessage = 1024;

    // The message is taken literally (it is not a format); line breaks and tabs are left out.
    CError(CError* inner = nullptr, const char* message = nullptr, std::int32_t level = 1);
    CError(const CError&) = delete;
    CError& operator=(const CError&) = delete;
    virtual ~CError();

    virtual std::int32_t GetLevel() const;
    virtual std::int32_t GetCode() const;
    virtual std::int32_t GetLine() const;
    // Null when no file was set.
    virtual const char* GetFile() const;
    virtual void SetLevel(std::int32_t level);
    virtual void SetCode(std::int32_t code);
    virtual void SetLine(std::int32_t line);
    virtual void SetFile(const char* file);
    // printf-style; at most 1024 characters are kept, without carriage returns, line feeds and tabs.
    virtual void SetMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Hands the error to the error manager as a silent, old-style log entry. The argument is unused.
    virtual void Log(void* unused = nullptr);
    // With an error manager: a bug under "Unknown"; without one, the report handler shows it.
    virtual void Report();
    virtual void Handle(std::int32_t severity, const char* topic);
    // "quarantine" 2, "crash" 3, "warning" 4, anything else 2 (case ignored).
    virtual void HandleTyped(const char* type, const char* topic);

    const char* GetMessage() const { return m_message; }
    CError* GetInnerError() const { return m_inner; }
    const char* GetKey() const { return m_key.c_str(); }
    // A null or empty key changes nothing.
    void SetKey(const char* key);
    // The innermost error of the chain (this error when it has no inner cause).
    CError* GetRootCause();
    // Appends as far as the message has room; line breaks stay. On an empty message, as SetMessage.
    void AppendString(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Takes ownership of the cause (a guard wrapping what it caught); an earlier cause is deleted.
    void AdoptInnerError(CError* inner);

    void SetMessageV(const char* format, va_list args);
    void AppendStringV(const char* format, va_list args);

    // Seconds since 1970 and milliseconds at construction.
    std::int64_t GetCreationSeconds() const { return m_createdSeconds; }
    std::int32_t GetCreationMilliseconds() const { return m_createdMilliseconds; }

    // Where Report goes when the module has no error manager (the desktop shell installs a dialog).
    using ReportHandler = void (*)(const char* caption, const char* message);
    static void SetReportHandler(ReportHandler handler);

    // Convenience for the three ways a caught error ends: each deletes the error.
    static void LogAndDelete(CError* error);
    static void HandleAndDelete(CError* error, std::int32_t severity, const char* topic);

protected:
    // Error classes set their own name as key; a failure there must not stop construction.
    void SetKeyNoThrow(const char* key) noexcept;

private:
    CError* m_inner = nullptr;
    char m_message[kMaxMessage + 1] = {};
    std::int64_t m_createdSeconds = 0;
    std::int32_t m_createdMilliseconds = 0;
    std::string m_key = "CError";
    std::int32_t m_level = 1;
    std::int32_t m_code = 0;
    std::int32_t m_line = 0;
    std::string m_file;
    bool m_hasFile = false;
};

// Declares an error class keyed by its own name: ORVELLE_DECLARE_ERROR(CTextError, CError);
#define ORVELLE_DECLARE_ERROR(Name, Base)                                                                        \
    class ORVELLE_API Name : public Base                                                                         \
    {                                                                                                            \
    public:                                                                                                      \
        explicit Name(CError* inner = nullptr, const char* message = nullptr) : Base(inner, message)             \
        {                                                                                                        \
            SetKeyNoThrow(#Name);                                                                                \
        }                                                                                                        \
        ~Name() override = default;                                                                              \
    }

// printf into a std::string (no length limit).
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args);

// Builds an error of class E with a formatted message and the place that raises it.
template <class E = CError>
E* NewError(CError* inner, const char* file, int line, const char* format, ...) __attribute__((format(printf, 4, 5)));

template <class E> E* NewError(CError* inner, const char* file, int line, const char* format, ...)
{
    E* error = new E(inner, nullptr);
    va_list args;
    va_start(args, format);
    error->SetMessageV(format, args);
    va_end(args);
    error->SetLine(line);
    error->SetFile(file);
    return error;
}

// How a guard words a caught COM error.
enum class EComText
{
    Append,               // the context sentence immediately followed by the COM message
    AppendAfterTwoBlanks, // the context sentence, two blanks, the COM message
    WholeMessage,         // the COM message alone
};

// How a guard words a failure that is neither a framework nor a COM error.
enum class EUnknownText
{
    Long,  // " An unknown (...) error occurred."
    Short, // " (...)"
};

// The framework's guard: call inside catch (...). A caught CError becomes the inner cause of a new
// error of class E carrying the context sentence; a COM error's message is added to it; any other
// failure is marked unknown. The result records file and line and is ready to throw, log or handle.
CError* WrapCurrentErrorAs(CError* fresh, const char* file, int line, const char* message, EComText com,
                           EUnknownText unknown);

template <class E = CError>
E* WrapCurrentError(const char* file, int line, const char* message, EComText com = EComText::Append,
                    EUnknownText unknown = EUnknownText::Long)
{
    E* fresh = new E(nullptr, nullptr);
    WrapCurrentErrorAs(fresh, file, line, message, com, unknown);
    return fresh;
}

// Deletes a caught error of any kind: for guards that swallow failures on purpose.
void DiscardCurrentError() noexcept;
