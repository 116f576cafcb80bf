#pragma once

#include "shared/system/Error.h"
#include "shared/system/IText.h"

#include <cstdint>
#include <memory>

ORVELLE_DECLARE_ERROR(CTextError, CError);

// The local lock object of a text; a plain text locks nothing.
class ORVELLE_API CTextLocalLock
{
public:
    virtual ~CTextLocalLock() = default;
};

// The common text: a heap buffer reallocated on every change. An empty text has no buffer and
// GetText returns null for it. Every operation brackets itself with CreateLocalLock, so that
// CLockedText only has to supply a real lock.
class ORVELLE_API CText : public IText
{
public:
    static constexpr std::size_t kFormatBuffer = 2048;

    CText() = default;
    CText(const char* text);
    CText(const IText& other);
    CText(const CText& other);
    ~CText() override;

    const char* GetText() const override;
    // n == 0 means the whole text.
    void SetText(const char* text, std::size_t n) override;
    void SetText(const char* text) override;
    void Append(const char* text) override;
    void Empty() override;
    // At most 2047 characters.
    void Format(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    std::size_t GetLength() const override;
    bool IsEmpty() const override;
    bool IsEqual(const IText& other) const override;
    bool IsEqual(const char* text) const override;

    // At most size - 1 characters; output that does not fit is reported under "Internal.Text".
    virtual void FormatWithSize(const char* format, std::uint32_t size, ...) __attribute__((format(printf, 2, 4)));
    // The caller deletes the lock object when the operation ends.
    virtual CTextLocalLock* CreateLocalLock() const;

    bool IsEqualNoCase(const char* text) const;
    bool IsEqualNoCase(const CText& other) const;
    // 0 past the end.
    char GetAt(std::uint32_t index) const;
    // The leading decimal integer, as the C runtime reads it; 0 for an empty text.
    std::int32_t ToInt() const;
    std::uint32_t ToUnsignedInt() const;

    CText& operator=(const IText& other);
    CText& operator=(const CText& other);
    CText& operator=(const char* text);

private:
    std::unique_ptr<CTextLocalLock> Lock() const { return std::unique_ptr<CTextLocalLock>(CreateLocalLock()); }
    void CopyText(const char* text, std::size_t count);

    char* m_buffer = nullptr;
};
