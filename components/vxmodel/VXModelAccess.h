#pragma once

#include "compat/com/ComTypes.h"
#include "components/vxmodel/StoreKeys.h"
#include "components/vxmodel/StoreSecrets.h"

// The access constant that gives a Model object full access (IModel::AccessKey). Clients of the suite
// present the same value. It is a setting whose default is the project's key file's value (one
// generated header holds all the store's constants); it is never logged or shown.
inline constexpr LONG kVXAccessConstantDefault = static_cast<LONG>(kVXDefaultAccessConstant);

// Where the setting lives: HKEY_LOCAL_MACHINE, the store's settings key, this 32-bit value. Unlike the
// other constants it is read at every AccessKey, so a changed setting takes effect at once.
inline constexpr const char* kVXAccessSettingKey = kStoreSecretsKeyPath;
inline constexpr const char* kVXAccessSettingValue = "AccessConstant";

// The access constant: the setting when it is present and readable, the default otherwise.
LONG VXAccessConstant();
