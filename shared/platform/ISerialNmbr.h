#pragma once

#include "compat/Export.h"

#include <cstdint>

// A scanner serial number: a text of at most 14 characters kept in place.
class ORVELLE_API ISerialNmbr
{
public:
    virtual ~ISerialNmbr() = default;

    virtual ISerialNmbr& operator=(const ISerialNmbr& other) = 0;
    virtual ISerialNmbr& operator=(const wchar_t* text) = 0;
    virtual ISerialNmbr& operator=(const char* text) = 0;
    // Compare the first 15 characters; a null text equals everything.
    virtual bool operator==(const ISerialNmbr& other) const = 0;
    virtual bool operator==(const char* text) const = 0;
    // Two invalid serial numbers never differ; a valid one differs from an invalid one.
    virtual bool operator!=(const ISerialNmbr& other) const = 0;
    // A null or empty text differs from every non-empty serial number.
    virtual bool operator!=(const char* text) const = 0;
    // Never null.
    virtual const char* GetText() const = 0;
    // The decimal value of the last five characters (of the whole text when it is shorter).
    virtual std::int32_t ToInt() const = 0;
    // Stores the value as signed decimal text and returns the text.
    virtual const char* FromInt(std::int32_t value) = 0;
    // The length of the string counted up to 15 (0 for null).
    virtual std::int32_t GetTextLength(const char* text) const = 0;
    virtual std::int32_t GetLength() const = 0;
    // Not empty and not beginning with a hyphen.
    virtual bool IsValid() const = 0;
    // Readers that must not see a change half-made hold the lock around their reads.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // Both forms leave the text empty unless the string gives 1 to 14 bytes (UTF-8 for the wide form).
    virtual void SetText(const wchar_t* text) = 0;
    virtual void SetText(const char* text) = 0;
    virtual void CreateLock() = 0;
};
