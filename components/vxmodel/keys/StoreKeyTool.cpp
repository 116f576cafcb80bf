// Makes and compiles the model store's built-in constants.
//
//   StoreKeyTool --generate <key file>      writes a fresh key file (new RSA pair, TEA key, defaults)
//   StoreKeyTool <key file> <header>        turns a key file into the C++ header the store compiles
//
// The store signs element GUIDs with raw 256-bit RSA. OpenSSL 3 refuses to generate keys that small,
// so the pair is put together here from two 128-bit primes with OpenSSL's number functions. Files
// signed by one build must check in every other build, so the project keeps one generated key file
// under version control and the build only compiles it; a new pair is made only on purpose.

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

struct BnFree
{
    void operator()(BIGNUM* bn) const { BN_clear_free(bn); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnFree>;

struct CtxFree
{
    void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
};
struct PkeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

struct SKeyFile
{
    std::uint32_t accessConstant = 0;
    std::uint32_t teaKey[4] = {};
    std::uint32_t encryptionValues[2] = {};
    std::string privatePem;
    std::string publicPem;
};

[[noreturn]] void Fail(const std::string& what)
{
    std::cerr << "StoreKeyTool: " << what << '\n';
    std::exit(1);
}

BnPtr NewBn()
{
    BnPtr bn(BN_secure_new());
    if (!bn)
    {
        Fail("out of memory");
    }
    return bn;
}

std::uint32_t RandomWord()
{
    std::uint32_t word = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&word), sizeof word) != 1)
    {
        Fail("no randomness");
    }
    return word;
}

std::string BioText(BIO* bio)
{
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

// A 256-bit RSA pair: n = p q with two random 128-bit primes whose top two bits are set (so the top bit
// of n is set), e = 65537, d = e^-1 mod lcm(p - 1, q - 1), and the CRT values.
PkeyPtr MakeKeyPair()
{
    std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_secure_new());
    BnPtr e = NewBn();
    BN_set_word(e.get(), 65537);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        BnPtr p = NewBn(), q = NewBn(), n = NewBn(), p1 = NewBn(), q1 = NewBn(), g = NewBn(),
              lambda = NewBn(), d = NewBn(), dmp1 = NewBn(), dmq1 = NewBn(), iqmp = NewBn();
        if (BN_generate_prime_ex2(p.get(), 128, 0, nullptr, nullptr, nullptr, ctx.get()) != 1 ||
            BN_generate_prime_ex2(q.get(), 128, 0, nullptr, nullptr, nullptr, ctx.get()) != 1)
        {
            Fail("prime generation failed");
        }
        if (BN_cmp(p.get(), q.get()) == 0)
        {
            continue;
        }
        if (BN_cmp(p.get(), q.get()) < 0)
        {
            std::swap(p, q);
        }
        BN_mul(n.get(), p.get(), q.get(), ctx.get());
        if (BN_num_bits(n.get()) != 256)
        {
            continue;
        }
        BN_sub(p1.get(), p.get(), BN_value_one());
        BN_sub(q1.get(), q.get(), BN_value_one());
        BN_gcd(g.get(), p1.get(), q1.get(), ctx.get());
        BN_mul(lambda.get(), p1.get(), q1.get(), ctx.get());
        BN_div(lambda.get(), nullptr, lambda.get(), g.get(), ctx.get());
        if (BN_mod_inverse(d.get(), e.get(), lambda.get(), ctx.get()) == nullptr)
        {
            continue; // e shares a factor with p - 1 or q - 1
        }
        BN_mod(dmp1.get(), d.get(), p1.get(), ctx.get());
        BN_mod(dmq1.get(), d.get(), q1.get(), ctx.get());
        if (BN_mod_inverse(iqmp.get(), q.get(), p.get(), ctx.get()) == nullptr)
        {
            continue;
        }

        OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
        OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n.get());
        OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e.get());
        OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_D, d.get());
        OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_FACTOR1, p.get());
        OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_FACTOR2, q.get());
        OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_EXPONENT1, dmp1.get());
        OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_EXPONENT2, dmq1.get());
        OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, iqmp.get());
        OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
        OSSL_PARAM_BLD_free(build);
        EVP_PKEY_CTX* keyCtx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
        EVP_PKEY* key = nullptr;
        bool made = params != nullptr && keyCtx != nullptr && EVP_PKEY_fromdata_init(keyCtx) == 1 &&
                    EVP_PKEY_fromdata(keyCtx, &key, EVP_PKEY_KEYPAIR, params) == 1;
        EVP_PKEY_CTX_free(keyCtx);
        OSSL_PARAM_free(params);
        if (!made)
        {
            Fail("OpenSSL did not take the key");
        }
        return PkeyPtr(key);
    }
    Fail("no key pair after 100 attempts");
}

SKeyFile Generate()
{
    SKeyFile keys;
    PkeyPtr key = MakeKeyPair();
    BIO* privateBio = BIO_new(BIO_s_mem());
    BIO* publicBio = BIO_new(BIO_s_mem());
    if (PEM_write_bio_PrivateKey_traditional(privateBio, key.get(), nullptr, nullptr, 0, nullptr, nullptr) !=
            1 ||
        PEM_write_bio_PUBKEY(publicBio, key.get()) != 1)
    {
        Fail("cannot write the key as PEM");
    }
    keys.privatePem = BioText(privateBio);
    keys.publicPem = BioText(publicBio);
    BIO_free(privateBio);
    BIO_free(publicBio);
    // Zero would pass a key presented by a client that never set one.
    do
    {
        keys.accessConstant = RandomWord();
    } while (keys.accessConstant == 0);
    for (std::uint32_t& word : keys.teaKey)
    {
        word = RandomWord();
    }
    for (std::uint32_t& word : keys.encryptionValues)
    {
        word = RandomWord();
    }
    return keys;
}

std::string Hex(std::uint32_t value)
{
    std::ostringstream text;
    text << "0x" << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << value;
    return text.str();
}

// Writes `text` to a temporary file beside `path`, flushes it and renames it over `path`, so that a
// failed write (a full disk) leaves the earlier file as it was. An unchanged file is left alone, so a
// build does not recompile the store for nothing.
void WriteReplacing(const std::string& path, const std::string& text)
{
    {
        std::ifstream old(path, std::ios::binary);
        std::stringstream oldText;
        oldText << old.rdbuf();
        if (old && oldText.str() == text)
        {
            return;
        }
    }
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << text;
        if (!file.flush())
        {
            file.close();
            std::remove(temporary.c_str());
            Fail("cannot write " + temporary);
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        std::remove(temporary.c_str());
        Fail("cannot replace " + path);
    }
}

void WriteKeyFile(const SKeyFile& keys, const std::string& path)
{
    std::ostringstream out;
    out << "# The model store's built-in constants, made by StoreKeyTool --generate.\n"
           "# They are defaults of settings, not secrets: anyone holding the library holds them.\n"
        << "access-constant " << Hex(keys.accessConstant) << '\n'
        << "tea-key " << Hex(keys.teaKey[0]) << ' ' << Hex(keys.teaKey[1]) << ' ' << Hex(keys.teaKey[2])
        << ' ' << Hex(keys.teaKey[3]) << '\n'
        << "encryption-values " << Hex(keys.encryptionValues[0]) << ' ' << Hex(keys.encryptionValues[1])
        << '\n'
        << keys.privatePem << keys.publicPem;
    WriteReplacing(path, out.str());
}

std::uint32_t ParseWord(const std::string& text, const std::string& path)
{
    std::size_t used = 0;
    unsigned long value = 0;
    try
    {
        value = std::stoul(text, &used, 0);
    }
    catch (...)
    {
        used = 0;
    }
    if (used != text.size() || value > 0xFFFFFFFFul)
    {
        Fail(path + ": not a 32-bit value: " + text);
    }
    return static_cast<std::uint32_t>(value);
}

// The PEM block from its BEGIN line to its END line.
std::string PemBlock(const std::string& text, const std::string& label, const std::string& path)
{
    const std::string begin = "-----BEGIN " + label + "-----";
    const std::string end = "-----END " + label + "-----\n";
    std::size_t first = text.find(begin);
    std::size_t last = first == std::string::npos ? first : text.find(end, first);
    if (last == std::string::npos)
    {
        Fail(path + ": no " + label + " block");
    }
    return text.substr(first, last + end.size() - first);
}

SKeyFile ReadKeyFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        Fail("cannot read " + path);
    }
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    SKeyFile keys;
    bool seen[3] = {};
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string name, a, b, c, d;
        words >> name >> a >> b >> c >> d;
        if (name == "access-constant")
        {
            keys.accessConstant = ParseWord(a, path);
            seen[0] = true;
        }
        else if (name == "tea-key")
        {
            keys.teaKey[0] = ParseWord(a, path);
            keys.teaKey[1] = ParseWord(b, path);
            keys.teaKey[2] = ParseWord(c, path);
            keys.teaKey[3] = ParseWord(d, path);
            seen[1] = true;
        }
        else if (name == "encryption-values")
        {
            keys.encryptionValues[0] = ParseWord(a, path);
            keys.encryptionValues[1] = ParseWord(b, path);
            seen[2] = true;
        }
    }
    if (!seen[0] || !seen[1] || !seen[2])
    {
        Fail(path + ": access-constant, tea-key or encryption-values missing");
    }
    keys.privatePem = PemBlock(text, "RSA PRIVATE KEY", path);
    keys.publicPem = PemBlock(text, "PUBLIC KEY", path);
    return keys;
}

// The header must never carry a pair the store cannot use: both PEM texts must load, belong together,
// and have the form the signatures rely on.
void CheckPair(const SKeyFile& keys, const std::string& path)
{
    BIO* privateBio = BIO_new_mem_buf(keys.privatePem.data(), static_cast<int>(keys.privatePem.size()));
    BIO* publicBio = BIO_new_mem_buf(keys.publicPem.data(), static_cast<int>(keys.publicPem.size()));
    PkeyPtr privateKey(PEM_read_bio_PrivateKey(privateBio, nullptr, nullptr, nullptr));
    PkeyPtr publicKey(PEM_read_bio_PUBKEY(publicBio, nullptr, nullptr, nullptr));
    BIO_free(privateBio);
    BIO_free(publicBio);
    if (!privateKey || !publicKey)
    {
        Fail(path + ": a key does not load");
    }
    if (EVP_PKEY_eq(privateKey.get(), publicKey.get()) != 1)
    {
        Fail(path + ": the public key is not the private key's");
    }
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    EVP_PKEY_get_bn_param(publicKey.get(), OSSL_PKEY_PARAM_RSA_N, &n);
    EVP_PKEY_get_bn_param(publicKey.get(), OSSL_PKEY_PARAM_RSA_E, &e);
    bool fits = n != nullptr && e != nullptr && BN_num_bits(n) == 256 && BN_is_word(e, 65537);
    BN_free(n);
    BN_free(e);
    if (!fits)
    {
        Fail(path + ": the key is not a 256-bit RSA key with exponent 65537");
    }
}

// A C++ raw string of the text; PEM text never holds the delimiter.
std::string RawString(const std::string& text)
{
    return "R\"pem(" + text + ")pem\"";
}

void WriteHeader(const SKeyFile& keys, const std::string& path)
{
    std::ostringstream out;
    out << "// Generated by StoreKeyTool from components/vxmodel/keys/StoreKeys.txt. Do not edit.\n"
           "#pragma once\n\n"
           "#include <cstdint>\n\n"
           "// Defaults of the model store's settings for its built-in constants (StoreSecrets reads the\n"
           "// settings). They protect nothing: see docs/DESIGN.md.\n"
        << "inline constexpr std::uint32_t kVXDefaultAccessConstant = " << Hex(keys.accessConstant) << "u;\n"
        << "inline constexpr std::uint32_t kVXDefaultTeaKey[4] = {" << Hex(keys.teaKey[0]) << "u, "
        << Hex(keys.teaKey[1]) << "u, " << Hex(keys.teaKey[2]) << "u, " << Hex(keys.teaKey[3]) << "u};\n"
        << "inline constexpr std::uint32_t kVXDefaultEncryptionValues[2] = {" << Hex(keys.encryptionValues[0])
        << "u, " << Hex(keys.encryptionValues[1]) << "u};\n"
        << "inline constexpr const char* kVXDefaultPrivateKeyPem = " << RawString(keys.privatePem) << ";\n"
        << "inline constexpr const char* kVXDefaultPublicKeyPem = " << RawString(keys.publicPem) << ";\n";
    WriteReplacing(path, out.str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--generate") == 0)
    {
        SKeyFile keys = Generate();
        CheckPair(keys, "the new pair");
        WriteKeyFile(keys, argv[2]);
        return 0;
    }
    if (argc == 3)
    {
        SKeyFile keys = ReadKeyFile(argv[1]);
        CheckPair(keys, argv[1]);
        WriteHeader(keys, argv[2]);
        return 0;
    }
    std::cerr << "usage: StoreKeyTool --generate <key file>\n"
                 "       StoreKeyTool <key file> <header>\n";
    return 2;
}
