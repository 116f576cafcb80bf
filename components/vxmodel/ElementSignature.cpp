#include "components/vxmodel/ElementSignature.h"

#include "components/vxmodel/StoreSecrets.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{

struct PkeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

struct PkeyCtxFree
{
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

PkeyPtr LoadKey(const std::string& pem, bool isPrivate)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                  &BIO_free);
    if (!bio)
    {
        return nullptr;
    }
    return PkeyPtr(isPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                             : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
}

// The keys are parsed once per process; an EVP_PKEY may be used by several threads at once as long
// as each operation has its own context.
EVP_PKEY* SigningKey()
{
    static const PkeyPtr key = LoadKey(StoreSecrets().signingKeyPem, true);
    return key.get();
}

EVP_PKEY* VerifyKey()
{
    static const PkeyPtr key = LoadKey(StoreSecrets().verifyKeyPem, false);
    return key.get();
}

// One pass of the raw operation over every k-byte block of the input, the last block padded with
// zero bytes.
HRESULT RunBlocks(EVP_PKEY* key, bool sign, const unsigned char* input, std::size_t& length,
                  std::vector<unsigned char>& output)
{
    if (input == nullptr || length == 0 || key == nullptr)
    {
        return E_FAIL;
    }
    const int size = EVP_PKEY_get_size(key);
    if (size <= 0)
    {
        return E_FAIL;
    }
    const std::size_t k = static_cast<std::size_t>(size);
    const std::size_t blocks = (length + k - 1) / k;
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new(key, nullptr));
    if (!ctx || (sign ? EVP_PKEY_sign_init(ctx.get()) : EVP_PKEY_verify_recover_init(ctx.get())) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) != 1)
    {
        return E_FAIL;
    }
    std::vector<unsigned char> result(blocks * k);
    std::vector<unsigned char> block(k);
    for (std::size_t i = 0; i < blocks; ++i)
    {
        const std::size_t take = std::min(k, length - i * k);
        std::fill(block.begin(), block.end(), 0);
        std::memcpy(block.data(), input + i * k, take);
        std::size_t done = k;
        const int status =
            sign ? EVP_PKEY_sign(ctx.get(), result.data() + i * k, &done, block.data(), k)
                 : EVP_PKEY_verify_recover(ctx.get(), result.data() + i * k, &done, block.data(), k);
        if (status != 1 || done > k)
        {
            return E_FAIL;
        }
        // The raw operation may leave out leading zero bytes: the block keeps its full width.
        if (done < k)
        {
            std::memmove(result.data() + i * k + (k - done), result.data() + i * k, done);
            std::fill(result.begin() + static_cast<std::ptrdiff_t>(i * k),
                      result.begin() + static_cast<std::ptrdiff_t>(i * k + k - done), 0);
        }
    }
    output = std::move(result);
    length = blocks * k;
    return S_OK;
}

} // namespace

HRESULT RsaPrivateEncryptBlocks(const unsigned char* input, std::size_t& length,
                                std::vector<unsigned char>& output)
{
    return RunBlocks(SigningKey(), true, input, length, output);
}

HRESULT RsaPublicDecryptBlocks(const unsigned char* input, std::size_t& length,
                               std::vector<unsigned char>& output)
{
    return RunBlocks(VerifyKey(), false, input, length, output);
}

HRESULT CreateSignature(const std::string& text, std::string& signature)
{
    std::size_t length = text.size();
    std::vector<unsigned char> output;
    if (FAILED(RsaPrivateEncryptBlocks(reinterpret_cast<const unsigned char*>(text.data()), length, output)))
    {
        return E_FAIL;
    }
    signature.assign(reinterpret_cast<const char*>(output.data()), length);
    return S_OK;
}

HRESULT DecodeSignature(const std::string& signature, std::string& text)
{
    EVP_PKEY* key = VerifyKey();
    if (signature.empty() || key == nullptr || EVP_PKEY_get_size(key) <= 0 ||
        signature.size() % static_cast<std::size_t>(EVP_PKEY_get_size(key)) != 0)
    {
        return E_FAIL;
    }
    std::size_t length = signature.size();
    std::vector<unsigned char> output;
    if (FAILED(
            RsaPublicDecryptBlocks(reinterpret_cast<const unsigned char*>(signature.data()), length, output)))
    {
        return E_FAIL;
    }
    const auto end = std::find(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(length), 0);
    text.assign(output.begin(), end);
    return S_OK;
}
