#pragma once

#include <array>
#include <cstdint>
#include <string>

// The model store's built-in constants, taken from the settings (all users) under
// HKEY_LOCAL_MACHINE\Software\Varnholt\Orvelle\VXModel, each defaulting to the value the project's key
// file gives (components/vxmodel/keys/StoreKeys.txt, compiled into StoreKeys.h):
//
//   AccessConstant      DWORD   the key that grants a model full access
//   TeaKey              string  32 hexadecimal digits, the four key words in order
//   EncryptionValue1/2  DWORD   the defaults of the properties record's two encryption values
//   SigningKey          string  the RSA private key, PKCS#1 PEM
//   VerifyKey           string  the matching public key, SubjectPublicKeyInfo PEM
//
// A setting that is missing or cannot be read gives the default. The settings are read once per
// process. None of these values is ever logged or shown.
struct SStoreSecrets
{
    std::uint32_t accessConstant;
    std::array<std::uint32_t, 4> teaKey;
    std::array<std::uint32_t, 2> encryptionValues;
    std::string signingKeyPem;
    std::string verifyKeyPem;
};

const SStoreSecrets& StoreSecrets();

// The settings' key below HKEY_LOCAL_MACHINE.
inline constexpr const char* kStoreSecretsKeyPath = "Software\\Varnholt\\Orvelle\\VXModel";

inline std::array<std::uint32_t, 4> StoreTeaKey()
{
    return StoreSecrets().teaKey;
}
