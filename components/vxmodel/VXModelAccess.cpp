#include "components/vxmodel/VXModelAccess.h"

#include "compat/registry/RegistryKey.h"

LONG VXAccessConstant()
{
    CRegistryKey key;
    std::uint32_t value = 0;
    if (CRegistryKey::Open(ERegistryHive::LocalMachine, kVXAccessSettingKey, true, key) ==
            ERegistryResult::Success &&
        key.GetDWord(kVXAccessSettingValue, value) == ERegistryResult::Success)
    {
        return static_cast<LONG>(value);
    }
    return kVXAccessConstantDefault;
}
