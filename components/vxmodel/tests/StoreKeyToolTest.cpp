#include "shared/platform/tests/FileTestSupport.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

int RunTool(const std::string& arguments)
{
    const std::string command = std::string(STORE_KEY_TOOL) + " " + arguments + " 2>/dev/null";
    return std::system(command.c_str());
}

std::string Block(const std::string& text, const std::string& label)
{
    const std::string begin = "-----BEGIN " + label + "-----";
    const std::string end = "-----END " + label + "-----\n";
    const std::size_t first = text.find(begin);
    const std::size_t last = text.find(end, first);
    return first == std::string::npos || last == std::string::npos
               ? std::string()
               : text.substr(first, last + end.size() - first);
}

EVP_PKEY* Load(const std::string& pem, bool isPrivate)
{
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = isPrivate ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr)
                              : PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return key;
}

TEST(StoreKeyToolTest, MakesAUsable256BitPair)
{
    CScratchFolder folder;
    const std::string keys = folder.Path() + "/keys.txt";
    const std::string header = folder.Path() + "/StoreKeys.h";
    ASSERT_EQ(0, RunTool("--generate " + keys));
    ASSERT_EQ(0, RunTool(keys + " " + header));

    const std::string text = ReadFileBytes(keys);
    EXPECT_NE(std::string::npos, text.find("\ntea-key 0x"));
    EXPECT_NE(std::string::npos, text.find("\nencryption-values 0x"));
    EVP_PKEY* privateKey = Load(Block(text, "RSA PRIVATE KEY"), true);
    EVP_PKEY* publicKey = Load(Block(text, "PUBLIC KEY"), false);
    ASSERT_NE(nullptr, privateKey);
    ASSERT_NE(nullptr, publicKey);
    EXPECT_EQ(256, EVP_PKEY_get_bits(publicKey));
    BIGNUM* e = nullptr;
    ASSERT_EQ(1, EVP_PKEY_get_bn_param(publicKey, OSSL_PKEY_PARAM_RSA_E, &e));
    EXPECT_TRUE(BN_is_word(e, 65537));
    BN_free(e);

    // Raw private-key operation and recovery with the public key, as element signatures use them.
    unsigned char block[32];
    std::memcpy(block, "0f8fad5b-d9cb-469f-a165-70867728", 32);
    unsigned char signature[32];
    unsigned char back[32];
    std::size_t length = sizeof signature;
    EVP_PKEY_CTX* sign = EVP_PKEY_CTX_new(privateKey, nullptr);
    ASSERT_EQ(1, EVP_PKEY_sign_init(sign));
    ASSERT_EQ(1, EVP_PKEY_CTX_set_rsa_padding(sign, RSA_NO_PADDING));
    ASSERT_EQ(1, EVP_PKEY_sign(sign, signature, &length, block, sizeof block));
    EVP_PKEY_CTX* verify = EVP_PKEY_CTX_new(publicKey, nullptr);
    ASSERT_EQ(1, EVP_PKEY_verify_recover_init(verify));
    ASSERT_EQ(1, EVP_PKEY_CTX_set_rsa_padding(verify, RSA_NO_PADDING));
    length = sizeof back;
    ASSERT_EQ(1, EVP_PKEY_verify_recover(verify, back, &length, signature, sizeof signature));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 32),
              std::string(reinterpret_cast<char*>(back), length));
    EVP_PKEY_CTX_free(sign);
    EVP_PKEY_CTX_free(verify);
    EVP_PKEY_free(privateKey);
    EVP_PKEY_free(publicKey);

    const std::string compiled = ReadFileBytes(header);
    EXPECT_NE(std::string::npos, compiled.find("kVXDefaultPrivateKeyPem"));
    EXPECT_NE(std::string::npos, compiled.find(Block(text, "PUBLIC KEY")));
}

TEST(StoreKeyToolTest, RefusesAKeyFileItCannotTrust)
{
    CScratchFolder folder;
    const std::string first = folder.Path() + "/first.txt";
    const std::string second = folder.Path() + "/second.txt";
    ASSERT_EQ(0, RunTool("--generate " + first));
    ASSERT_EQ(0, RunTool("--generate " + second));
    const std::string good = ReadFileBytes(first);
    const std::string other = ReadFileBytes(second);
    std::string noTea = good;
    noTea.erase(noTea.find("tea-key"), 3);
    std::string strayPublic = good;
    strayPublic.replace(strayPublic.find(Block(good, "PUBLIC KEY")), Block(good, "PUBLIC KEY").size(),
                        Block(other, "PUBLIC KEY"));
    std::string badWord = good;
    badWord.replace(badWord.find("tea-key 0x") + 8, 4, "0xZZ");
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"no TEA key", noTea},
        {"public key of another pair", strayPublic},
        {"a word that is no number", badWord},
        {"no private key", good.substr(0, good.find("-----BEGIN RSA"))},
    };
    for (const auto& c : cases)
    {
        const std::string keys = folder.Path() + "/bad.txt";
        const std::string header = folder.Path() + "/bad.h";
        WriteFileBytes(keys, c.text);
        EXPECT_NE(0, RunTool(keys + " " + header)) << c.name;
        EXPECT_FALSE(PathExists(header)) << c.name;
    }
}

TEST(StoreKeyToolTest, AFullDiskLeavesTheEarlierFiles)
{
    CScratchFolder folder;
    const std::string keys = folder / "keys.txt";
    const std::string header = folder / "StoreKeys.h";
    ASSERT_EQ(0, RunTool("--generate " + keys));
    ASSERT_EQ(0, RunTool(keys + " " + header));
    const std::string oldKeys = ReadFileBytes(keys);
    const std::string oldHeader = ReadFileBytes(header);
    const std::string otherKeys = folder / "other.txt";
    ASSERT_EQ(0, RunTool("--generate " + otherKeys));

    EXPECT_EQ(0, RunWithFileSizeLimit(200, [&] { return RunTool("--generate " + keys) != 0 ? 0 : 1; }));
    EXPECT_EQ(0, RunWithFileSizeLimit(200, [&] { return RunTool(otherKeys + " " + header) != 0 ? 0 : 1; }));
    EXPECT_EQ(oldKeys, ReadFileBytes(keys));
    EXPECT_EQ(oldHeader, ReadFileBytes(header));
    EXPECT_EQ((std::vector<std::string>{"StoreKeys.h", "keys.txt", "other.txt"}), NamesIn(folder.Path()));
}

} // namespace
