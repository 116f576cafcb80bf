#include "components/vxmodel/StoreSecrets.h"

#include "compat/registry/RegistryKey.h"
#include "components/vxmodel/StoreKeys.h"

#include <charconv>

namespace
{

bool ParseTeaKey(const std::string& text, std::array<std::uint32_t, 4>& key)
{
    if (text.size() != 32)
    {
        return false;
    }
    std::array<std::uint32_t, 4> words{};
    for (std::size_t i = 0; i < words.size(); ++i)
    {
        const char* first = text.data() + 8 * i;
        auto [end, error] = std::from_chars(first, first + 8, words[i], 16);
        if (error != std::errc() || end != first + 8)
        {
            return false;
        }
    }
    key = words;
    return true;
}

SStoreSecrets ReadSecrets()
{
    SStoreSecrets secrets{
        kVXDefaultAccessConstant,
        {kVXDefaultTeaKey[0], kVXDefaultTeaKey[1], kVXDefaultTeaKey[2], kVXDefaultTeaKey[3]},
        {kVXDefaultEncryptionValues[0], kVXDefaultEncryptionValues[1]},
        kVXDefaultPrivateKeyPem,
        kVXDefaultPublicKeyPem};
    CRegistryKey key;
    if (CRegistryKey::Open(ERegistryHive::LocalMachine, kStoreSecretsKeyPath, true, key) !=
        ERegistryResult::Success)
    {
        return secrets;
    }
    std::uint32_t number = 0;
    if (key.GetDWord("AccessConstant", number) == ERegistryResult::Success)
    {
        secrets.accessConstant = number;
    }
    if (key.GetDWord("EncryptionValue1", number) == ERegistryResult::Success)
    {
        secrets.encryptionValues[0] = number;
    }
    if (key.GetDWord("EncryptionValue2", number) == ERegistryResult::Success)
    {
        secrets.encryptionValues[1] = number;
    }
    std::string text;
    if (key.GetString("TeaKey", text) == ERegistryResult::Success)
    {
        ParseTeaKey(text, secrets.teaKey);
    }
    // The two keys only make sense as a pair: a setting that names one of them alone is ignored.
    std::string signing, verify;
    if (key.GetString("SigningKey", signing) == ERegistryResult::Success &&
        key.GetString("VerifyKey", verify) == ERegistryResult::Success)
    {
        secrets.signingKeyPem = std::move(signing);
        secrets.verifyKeyPem = std::move(verify);
    }
    return secrets;
}

} // namespace

const SStoreSecrets& StoreSecrets()
{
    static const SStoreSecrets secrets = ReadSecrets();
    return secrets;
}
