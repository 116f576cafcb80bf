#pragma once

#include "compat/Export.h"

#include <cstddef>

// The text interface of the framework: narrow (UTF-8) strings.
class ORVELLE_API IText
{
public:
    virtual ~IText() = default;
    virtual const char* GetText() const = 0;
    // At most n bytes of the text.
    virtual void SetText(const char* text, std::size_t n) = 0;
    virtual void SetText(const char* text) = 0;
    virtual void Append(const char* text) = 0;
    virtual void Empty() = 0;
    virtual void Format(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual std::size_t GetLength() const = 0;
    virtual bool IsEmpty() const = 0;
    virtual bool IsEqual(const IText& other) const = 0;
    virtual bool IsEqual(const char* text) const = 0;
};
