#include "components/vxmodel/StoreSecrets.h"
#include "compat/registry/RegistryKey.h"
#include "compat/registry/tests/ScratchRegistry.h"
#include "components/vxmodel/CElementProperties.h"
#include "components/vxmodel/CTea.h"
#include "components/vxmodel/ElementSignature.h"
#include "components/vxmodel/StoreKeys.h"
#include "shared/platform/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

// The settings are read once per process, so each case runs in a child of its own with the settings
// it names in a scratch registry.
int WithSettings(const std::function<void(const CRegistryKey&)>& set, const std::function<bool()>& check)
{
    return RunInChild(
        [&]
        {
            CScratchRegistry registry;
            CRegistryKey key;
            if (CRegistryKey::Create(ERegistryHive::LocalMachine, kStoreSecretsKeyPath, key) !=
                ERegistryResult::Success)
            {
                return 2;
            }
            set(key);
            return check() ? 0 : 1;
        },
        false);
}

bool TeaIsZeroKey()
{
    const std::uint32_t zero[2] = {0, 0};
    std::uint32_t out[2];
    CTea().Encipher(zero, out);
    return out[0] == 0x41EA3A0Au && out[1] == 0x94BAA940u;
}

TEST(StoreSecretsTest, SettingsReplaceTheDefaults)
{
    EXPECT_EQ(0, WithSettings(
                     [](const CRegistryKey& key)
                     {
                         key.SetString("TeaKey", "00000000000000000000000000000000");
                         key.SetDWord("EncryptionValue1", 7);
                         key.SetDWord("EncryptionValue2", 8);
                         key.SetDWord("AccessConstant", 1234);
                     },
                     []
                     {
                         const SStoreSecrets& secrets = StoreSecrets();
                         return TeaIsZeroKey() && secrets.encryptionValues[0] == 7 &&
                                secrets.encryptionValues[1] == 8 && secrets.accessConstant == 1234;
                     }));
}

TEST(StoreSecretsTest, AKeyPairFromTheSettingsSignsAndChecks)
{
    // A second pair made by StoreKeyTool, for this test only.
    static const char* const kPrivate = R"(-----BEGIN RSA PRIVATE KEY-----
MIGrAgEAAiEAubwZGotAGRZZxFqno8boAf5/7jS96vCuenBCl+rtcC0CAwEAAQIg
GbXgA7yi8tYVNwkVi6ZNFz0AWdsW4UY39leweIKNvEECEQDszJgUyBbnC6mUNcc8
cQ/TAhEAyMuGHMdtLX7K//pMTpd//wIRAMw4BlCl31qTLEStvI3b1BECEQDFuZyT
xFGfRkbx8HCpx4fTAhASdKZMRm2spo0pSNprgSAn
-----END RSA PRIVATE KEY-----
)";
    static const char* const kPublic = R"(-----BEGIN PUBLIC KEY-----
MDwwDQYJKoZIhvcNAQEBBQADKwAwKAIhALm8GRqLQBkWWcRap6PG6AH+f+40verw
rnpwQpfq7XAtAgMBAAE=
-----END PUBLIC KEY-----
)";
    const std::string guid = "0f8fad5b-d9cb-469f-a165-70867728950e";
    // The committed pair's signature of that GUID, as the signature tests know it.
    std::string defaultSignature;
    const std::string hex = "295c0a86c267dd451c08d882169f56240383cd078f67602530949281d051e491"
                            "087c8816f2d91c418282709431f032fa86c97dd0ad2265bc76c8e8028434d580";
    for (std::size_t i = 0; i < hex.size(); i += 2)
    {
        defaultSignature += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    EXPECT_EQ(0, WithSettings(
                     [](const CRegistryKey& key)
                     {
                         key.SetString("SigningKey", kPrivate);
                         key.SetString("VerifyKey", kPublic);
                     },
                     [&]
                     {
                         std::string signature, decoded;
                         return CreateSignature(guid, signature) == S_OK && signature.size() == 64 &&
                                DecodeSignature(signature, decoded) == S_OK && decoded == guid &&
                                // The store's own pair no longer checks what the settings' pair signed.
                                !CElementProperties::CheckSignature(guid, defaultSignature) &&
                                CElementProperties::CheckSignature(guid, signature);
                     }));
}

TEST(StoreSecretsTest, UnreadableSettingsKeepTheDefaults)
{
    const struct
    {
        const char* name;
        std::function<void(const CRegistryKey&)> set;
    } cases[] = {
        {"nothing set", [](const CRegistryKey&) {}},
        {"TEA key too short", [](const CRegistryKey& key) { key.SetString("TeaKey", "0000"); }},
        {"TEA key not hexadecimal",
         [](const CRegistryKey& key) { key.SetString("TeaKey", std::string(32, 'x')); }},
        {"TEA key as a number", [](const CRegistryKey& key) { key.SetDWord("TeaKey", 0); }},
        {"signing key without its public key",
         [](const CRegistryKey& key) { key.SetString("SigningKey", "-----BEGIN RSA PRIVATE KEY-----"); }},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(0, WithSettings(c.set,
                                  []
                                  {
                                      const SStoreSecrets& secrets = StoreSecrets();
                                      std::string signature;
                                      return !TeaIsZeroKey() && secrets.teaKey[0] == kVXDefaultTeaKey[0] &&
                                             secrets.teaKey[3] == kVXDefaultTeaKey[3] &&
                                             secrets.signingKeyPem == kVXDefaultPrivateKeyPem &&
                                             CreateSignature("text", signature) == S_OK;
                                  }))
            << c.name;
    }
}

} // namespace
