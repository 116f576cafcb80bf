#pragma once

#include "compat/Export.h"
#include "shared/system/Error.h"
#include "shared/system/IData.h"

#include <cstddef>
#include <cstdint>

// Raised by the settings stores.
ORVELLE_DECLARE_ERROR(ISettingsError, CError);

// Named settings: name and value texts with typed setters and getters and a text-file form.
class ORVELLE_API ISettings : public virtual IData
{
public:
    // Reads "name = value" lines; with clearFirst the store is emptied before.
    virtual void ReadFromFile(const char* fileName, bool clearFirst) = 0;
    // Replaces the file with every setting in name order.
    virtual void WriteToFile(const char* fileName) = 0;

    virtual void SetBool(const char* name, bool value) = 0;
    // "true" exactly when the value is 1.
    virtual void SetBoolFromInt(const char* name, std::int32_t value) = 0;
    virtual void SetDouble(const char* name, double value) = 0;
    virtual void SetFloat(const char* name, float value) = 0;
    virtual void SetInt(const char* name, std::int32_t value) = 0;
    virtual void SetUInt(const char* name, std::uint32_t value) = 0;
    virtual void SetString(const char* name, const char* value) = 0;
    // The same as SetUInt.
    virtual void SetULong(const char* name, std::uint32_t value) = 0;

    // A missing name raises ISettingsError when raiseIfMissing is set, else gives the default; a
    // value out of the type's range gives the default.
    virtual bool GetBool(const char* name, bool raiseIfMissing, bool defaultValue) = 0;
    virtual double GetDouble(const char* name, bool raiseIfMissing, double defaultValue) = 0;
    virtual float GetFloat(const char* name, bool raiseIfMissing, float defaultValue) = 0;
    virtual std::int32_t GetInt(const char* name, bool raiseIfMissing, std::int32_t defaultValue) = 0;
    virtual std::uint32_t GetUInt(const char* name, bool raiseIfMissing, std::uint32_t defaultValue) = 0;
    // The same as GetUInt.
    virtual std::uint32_t GetULong(const char* name, bool raiseIfMissing, std::uint32_t defaultValue) = 0;
    // Copies the value cut to size - 1 bytes and a terminating zero; a missing name without
    // raiseIfMissing gives the empty text. Returns the buffer.
    virtual char* GetString(const char* name, char* buffer, std::size_t size, bool raiseIfMissing) = 0;

    // The three walkers take no lock: walk a store only while no other thread changes it.
    virtual std::int32_t GetCount() = 0;
    // Index in name order from 0. Past the end: raises with raiseIfMissing, else false and the
    // buffer unchanged.
    virtual bool GetNameAt(std::int32_t index, char* buffer, std::size_t size, bool raiseIfMissing) = 0;
    virtual bool GetValueAt(std::int32_t index, char* buffer, std::size_t size, bool raiseIfMissing) = 0;

    virtual bool HasValue(const char* name) = 0;
};
