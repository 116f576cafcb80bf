#pragma once

#include "compat/com/Bstr.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

// An owning BSTR: freed when it goes. `operator&` gives the address to fill
// for an out-parameter, freeing the text held before.
class CComBSTR
{
public:
    CComBSTR() noexcept = default;
    CComBSTR(const OLECHAR* text) : m_str(SysAllocString(text)) {}
    CComBSTR(const OLECHAR* text, UINT length) : m_str(SysAllocStringLen(text, length)) {}
    CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {}
    CComBSTR(CComBSTR&& other) noexcept : m_str(std::exchange(other.m_str, nullptr)) {}
    ~CComBSTR() { SysFreeString(m_str); }

    static CComBSTR FromUtf8(std::string_view text)
    {
        CComBSTR result;
        result.m_str = SysAllocStringUtf8(text);
        return result;
    }

    CComBSTR& operator=(const CComBSTR& other)
    {
        if (this != std::addressof(other))
        {
            Attach(other.Copy());
        }
        return *this;
    }
    CComBSTR& operator=(CComBSTR&& other) noexcept
    {
        if (this != std::addressof(other))
        {
            Attach(std::exchange(other.m_str, nullptr));
        }
        return *this;
    }

    operator BSTR() const noexcept { return m_str; }
    BSTR* operator&() noexcept
    {
        Empty();
        return &m_str;
    }

    UINT Length() const noexcept { return SysStringLen(m_str); }
    bool IsEmpty() const noexcept { return Length() == 0; }
    std::u16string_view View() const { return std::u16string_view(m_str != nullptr ? m_str : u"", Length()); }
    std::string ToUtf8() const { return BstrToUtf8(m_str); }

    // A new BSTR with the same text, for the caller to free.
    BSTR Copy() const { return m_str == nullptr ? nullptr : SysAllocStringLen(m_str, Length()); }
    void Attach(BSTR text) noexcept
    {
        SysFreeString(m_str);
        m_str = text;
    }
    BSTR Detach() noexcept { return std::exchange(m_str, nullptr); }
    void Empty() noexcept { Attach(nullptr); }

private:
    BSTR m_str = nullptr;
};
