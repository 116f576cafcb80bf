#pragma once

#include "shared/system/Error.h"
#include "shared/system/IText.h"

ORVELLE_DECLARE_ERROR(CStaticTextError, CError);

// A text held in place in 2048 bytes: at most 2047 characters, longer input is cut. GetText is
// never null, and SetText(text, 0) makes the text empty. Its failures are logged, not raised (the
// text then keeps what it had); only comparing with another text raises. Not thread-safe.
class CStaticText : public IText
{
public:
    static constexpr std::size_t kCapacity = 2048;
    static constexpr std::size_t kMaxLength = kCapacity - 1;

    CStaticText() = default;
    CStaticText(const char* text);
    ~CStaticText() override;

    const char* GetText() const override;
    // A null text or n == 0 empties the text; otherwise at most n bytes (2047 at most).
    void SetText(const char* text, std::size_t n) override;
    void SetText(const char* text) override;
    // Appends as far as the whole stays within 2047 characters.
    void Append(const char* text) override;
    void Empty() override;
    // At most 2047 characters; a null format empties the text.
    void Format(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    std::size_t GetLength() const override;
    bool IsEmpty() const override;
    // False when the other text reads as null (an empty CText).
    bool IsEqual(const IText& other) const override;
    bool IsEqual(const char* text) const override;

    CStaticText& operator=(const char* text);

private:
    // Copies at most count bytes of the text, which may lie inside this text's own buffer.
    void Store(const char* text, std::size_t count);

    char m_buffer[kCapacity] = {};
};
