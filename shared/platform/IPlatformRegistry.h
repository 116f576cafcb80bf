#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"
#include "shared/system/Text.h"

#include <cstdint>

// Reads and writes the registry.
//
// Product mode (GotoProduct): values by section and name under Software\<company>\<product>\<section>
// of this user's or all users' hive. Without a company the product names a private-profile (INI)
// file and the same calls read and write its sections.
// Location mode (SetLocation): any key by a full path beginning with "HKEY_CURRENT_USER",
// "HKEY_LOCAL_MACHINE" or "HKEY_CLASSES_ROOT".
class ORVELLE_API IPlatformRegistry : public virtual IRefCounted
{
public:
    static constexpr std::int32_t kSetString = 1; // SetLocationValue: store as a string
    static constexpr std::int32_t kSetNumber = 2; // SetLocationValue: store as a 32-bit number
    static constexpr std::int32_t kGotNumber = 1; // GetLocationValue: the value was a number
    static constexpr std::int32_t kGotString = 2; // GetLocationValue: the value was a string

    virtual void GotoProduct(bool thisUser, const char* company, const char* product, bool readOnly) = 0;
    virtual void SetLocation(const char* path, bool validate, bool create) = 0;
    // A null value deletes the named value.
    virtual bool SetLocationValue(const char* name, const char* value, bool create, std::int32_t type) = 0;
    // A null name deletes the section, a null value the named value.
    virtual bool SetProperty(const char* section, const char* name, const char* value) = 0;
    // A value of the location; false when it is missing or empty.
    virtual bool GetProperty(const char* name, IText& value) = 0;
    // Empty when missing; the type output (may be null) takes kGotNumber or kGotString.
    virtual CText GetLocationValue(const char* name, std::int32_t* type) = 0;
    // False, leaving the output unchanged, when the value is missing (always true for a file).
    virtual bool GetProperty(const char* section, const char* name, IText& value) = 0;
    // Empty when missing.
    virtual CText GetProperty(const char* section, const char* name) = 0;
};
