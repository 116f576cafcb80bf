#include "shared/platform/SerialNmbr.h"

#include "compat/Utf.h"
#include "shared/platform/PlatformFactory.h"
#include "shared/platform/SNmbrError.h"
#include "shared/system/SystemHelpers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
constexpr std::size_t kCompared = CSerialNmbr::kMaxLength + 1;

// Wide strings are UTF-32 here; texts in memory are UTF-8. False for code points that have no
// UTF-8 form.
bool ToUtf8(const wchar_t* text, std::string& out)
{
    for (; *text; ++text)
    {
        const char32_t c = static_cast<std::uint32_t>(*text);
        if ((c >= 0xD800 && c <= 0xDFFF) || c >= 0x110000)
        {
            return false;
        }
        CUtf::AppendUtf8(out, c);
        if (out.size() > static_cast<std::size_t>(CSerialNmbr::kMaxLength))
        {
            return false;
        }
    }
    return true;
}

// Holds the serial number's own lock for one change.
class CSerialGuard
{
public:
    explicit CSerialGuard(ISerialNmbr& serial) : m_serial(serial) { m_serial.Lock(); }
    CSerialGuard(const CSerialGuard&) = delete;
    CSerialGuard& operator=(const CSerialGuard&) = delete;
    ~CSerialGuard()
    {
        try
        {
            m_serial.Unlock();
        }
        catch (...)
        {
            DiscardCurrentError();
        }
    }

private:
    ISerialNmbr& m_serial;
};
} // namespace

CSerialNmbr::CSerialNmbr()
{
    try
    {
        CreateLock();
    }
    catch (...)
    {
        CError::LogAndDelete(
            WrapCurrentError<CError>("SerialNmbr", __LINE__, "Constructing a CSerialNmbr(void) object"));
    }
}

CSerialNmbr::CSerialNmbr(const char* text)
{
    try
    {
        CreateLock();
        SetText(text);
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CError>("SerialNmbr", __LINE__,
                                                      "Constructing a CSerialNmbr(LPCSTR const) object"));
    }
}

CSerialNmbr::CSerialNmbr(const CSerialNmbr& other) : ISerialNmbr()
{
    try
    {
        CreateLock();
        SetText(other.GetText());
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CError>(
            "SerialNmbr", __LINE__, "Constructing a CSerialNmbr(const CSerialNmbr &) object"));
    }
}

CSerialNmbr::~CSerialNmbr() = default;

CSerialNmbr& CSerialNmbr::operator=(const CSerialNmbr& other)
{
    if (&other == this)
    {
        return *this;
    }
    try
    {
        m_lock.reset();
        CreateLock();
        SetText(other.GetText());
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CError>("SerialNmbr", __LINE__,
                                                      "Assigning a CSerialNmbr(const CSerialNmbr &) object"));
    }
    return *this;
}

ISerialNmbr& CSerialNmbr::operator=(const ISerialNmbr& other)
{
    if (&other != this)
    {
        SetText(other.GetText());
    }
    return *this;
}

ISerialNmbr& CSerialNmbr::operator=(const wchar_t* text)
{
    SetText(text);
    return *this;
}

ISerialNmbr& CSerialNmbr::operator=(const char* text)
{
    SetText(text);
    return *this;
}

bool CSerialNmbr::operator==(const ISerialNmbr& other) const
{
    const char* text = other.GetText();
    return !text || std::strncmp(text, m_text, kCompared) == 0;
}

bool CSerialNmbr::operator==(const char* text) const
{
    return !text || std::strncmp(text, m_text, kCompared) == 0;
}

bool CSerialNmbr::operator!=(const ISerialNmbr& other) const
{
    if (&other == this)
    {
        return false;
    }
    const bool valid = IsValid();
    if (valid != other.IsValid())
    {
        return true;
    }
    if (!valid)
    {
        return false;
    }
    return std::strncmp(other.GetText(), m_text, kCompared) != 0;
}

bool CSerialNmbr::operator!=(const char* text) const
{
    if (!text || !*text)
    {
        return m_text[0] != '\0';
    }
    return std::strncmp(text, m_text, kCompared) != 0;
}

const char* CSerialNmbr::GetText() const
{
    return m_text;
}

std::int32_t CSerialNmbr::ToInt() const
{
    const std::size_t length = std::strlen(m_text);
    const char* digits = length > 5 ? m_text + (length - 5) : m_text;
    return std::atoi(digits);
}

const char* CSerialNmbr::FromInt(std::int32_t value)
{
    // Always fits: at most 11 characters.
    CSerialGuard guard(*this);
    std::snprintf(m_text, sizeof m_text, "%d", value);
    return m_text;
}

std::int32_t CSerialNmbr::GetTextLength(const char* text) const
{
    return text ? static_cast<std::int32_t>(strnlen(text, kCompared)) : 0;
}

std::int32_t CSerialNmbr::GetLength() const
{
    return GetTextLength(m_text);
}

bool CSerialNmbr::IsValid() const
{
    return m_text[0] != '\0' && m_text[0] != '-';
}

void CSerialNmbr::Lock()
{
    try
    {
        VALIDATE_POINTER_VX_v2(m_lock.get(), 1);
        m_lock->Lock();
    }
    catch (...)
    {
        throw WrapCurrentError<CSNmbrError>("SerialNmbr", __LINE__,
                                            "CSerialNmbr object locking its internal lock");
    }
}

void CSerialNmbr::Unlock()
{
    try
    {
        VALIDATE_POINTER_VX_v2(m_lock.get(), 1);
        m_lock->Unlock();
    }
    catch (...)
    {
        throw WrapCurrentError<CSNmbrError>("SerialNmbr", __LINE__,
                                            "CSerialNmbr object unlocking its internal lock.");
    }
}

void CSerialNmbr::SetText(const wchar_t* text)
{
    CSerialGuard guard(*this);
    m_text[0] = '\0';
    std::string converted;
    if (text && ToUtf8(text, converted) && !converted.empty())
    {
        std::memcpy(m_text, converted.c_str(), converted.size() + 1);
    }
}

void CSerialNmbr::SetText(const char* text)
{
    CSerialGuard guard(*this);
    m_text[0] = '\0';
    const std::int32_t length = GetTextLength(text);
    if (length >= 1 && length <= kMaxLength)
    {
        std::memcpy(m_text, text, static_cast<std::size_t>(length) + 1);
    }
}

void CSerialNmbr::CreateLock()
{
    try
    {
        CRefPtr<IPlatformFactory> factory = CPlatformFactory::GetCurrentOrSingleton();
        VALIDATE_POINTER_VX_v2(factory.Get(), 1);
        m_lock = factory->CreateInfiniteLock();
        VALIDATE_POINTER_VX_v2(m_lock.get(), 1);
    }
    catch (...)
    {
        throw WrapCurrentError<CSNmbrError>("SerialNmbr", __LINE__,
                                            "CSerialNmbr object creating its internal lock");
    }
}
