#pragma once

#include "compat/com/ComTypes.h"

// The access constant that gives a Model object full access (IModel::AccessKey). Clients of the suite
// present the same value. It is a setting whose default is this value; it is never logged or shown.
inline constexpr LONG kVXAccessConstantDefault = 0x4F52564C;

// Where the setting lives: HKEY_LOCAL_MACHINE, this key, this 32-bit value.
inline constexpr const char* kVXAccessSettingKey = "Software\\Varnholt\\Orvelle\\VXModel";
inline constexpr const char* kVXAccessSettingValue = "AccessConstant";

// The access constant: the setting when it is present and readable, the default otherwise.
LONG VXAccessConstant();
