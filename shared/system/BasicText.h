#pragma once

#include "shared/system/IText.h"

#include <string>

// A text over a standard string. Unlike CText, GetText is never null, and SetText(text, 0) makes
// the text empty. Not thread-safe: its owner locks around it.
class CBasicText : public IText
{
public:
    static constexpr std::size_t kFormatBuffer = 2048;

    CBasicText() = default;
    ~CBasicText() override = default;

    const char* GetText() const override;
    // A null text or n == 0 empties the text; otherwise at most n bytes.
    void SetText(const char* text, std::size_t n) override;
    void SetText(const char* text) override;
    void Append(const char* text) override;
    void Empty() override;
    // At most 2047 characters; a null format empties the text.
    void Format(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    std::size_t GetLength() const override;
    bool IsEmpty() const override;
    // False when the other text reads as null (an empty CText).
    bool IsEqual(const IText& other) const override;
    bool IsEqual(const char* text) const override;

    CBasicText& operator=(const char* text);

private:
    std::string m_text;
};
