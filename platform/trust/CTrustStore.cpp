#include "CTrustStore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace
{
const int kMinRsaBits = 2048;
const unsigned long kMinRsaExponent = 65537;

struct PemBlock
{
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long size = 0;
    ~PemBlock()
    {
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(data);
    }
};

// With a small exponent a signature can be made without the private key
// (with 1, the padded hash itself verifies); an even one is no RSA key.
// Only a lower bound: a larger exponent costs the verification time and
// nothing else, and neither this check nor OpenSSL's public-key check
// limits it.
bool HasSoundRsaExponent(EVP_PKEY* key)
{
    BIGNUM* e = nullptr;
    if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e) != 1)
        return false;
    // BN_get_word gives all ones for an exponent wider than a word, so an
    // odd one of 2^64 + 1 or more passes.
    const bool sound = BN_is_odd(e) && BN_get_word(e) >= kMinRsaExponent;
    BN_free(e);
    return sound;
}

bool IsEndOfFile()
{
    const unsigned long e = ERR_peek_last_error();
    return ERR_GET_LIB(e) == ERR_LIB_PEM && ERR_GET_REASON(e) == PEM_R_NO_START_LINE;
}

// The whole-key check finds what length and exponent do not: an RSA modulus
// that is prime, a prime power or has a small factor, and an EC point off the
// curve or at infinity. With any of these a signature can be made from the
// public key alone.
bool PassesPublicKeyCheck(EVP_PKEY* key)
{
    EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    return ctx && EVP_PKEY_public_check(ctx.get()) == 1;
}
} // namespace

std::string CTrustStore::RefusalOf(EVP_PKEY* key)
{
    std::string refusal;
    switch (EVP_PKEY_get_base_id(key))
    {
    case EVP_PKEY_RSA:
        if (EVP_PKEY_get_bits(key) < kMinRsaBits)
            refusal = "RSA key of " + std::to_string(EVP_PKEY_get_bits(key)) + " bits";
        else if (!HasSoundRsaExponent(key))
            refusal = "RSA key with an even or small public exponent";
        break;
    case EVP_PKEY_EC: {
        char group[64] = {0};
        size_t len = 0;
        // Explicit curve parameters give no name: not a named P-256 key.
        if (EVP_PKEY_get_group_name(key, group, sizeof group, &len) != 1 || OBJ_sn2nid(group) != NID_X9_62_prime256v1)
            refusal = "EC key not on P-256";
        break;
    }
    default:
        refusal = "neither an RSA nor an EC key";
        break;
    }
    if (refusal.empty() && !PassesPublicKeyCheck(key))
        refusal = "key fails the public key check (degenerate modulus or point)";
    ERR_clear_error();
    return refusal;
}

bool CTrustStore::Load(const char* path, std::string& err)
{
    m_keys.clear();
    m_refusals.clear();
    if (path == nullptr || *path == '\0')
    {
        err = "no key file given";
        return false;
    }

    // fopen first: it gives a plain reason (missing, no permission) to report.
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
    {
        err = std::string("cannot read key file ") + path + ": " + std::strerror(errno);
        return false;
    }
    BioPtr bio(BIO_new_fp(file, BIO_CLOSE));
    if (!bio)
    {
        std::fclose(file);
        err = "out of memory reading the key file";
        return false;
    }

    std::vector<EvpPkeyPtr> keys;
    size_t blocks = 0;
    for (;;)
    {
        PemBlock block;
        ERR_clear_error();
        if (PEM_read_bio(bio.get(), &block.name, &block.header, &block.data, &block.size) != 1)
        {
            if (IsEndOfFile())
                break;
            err = std::string("key file ") + path + " holds a damaged PEM block";
            return false;
        }
        ++blocks;
        if (std::strcmp(block.name, PEM_STRING_PUBLIC) != 0)
        {
            err = std::string("key file ") + path + " holds a \"" + block.name +
                  "\" block; only public keys belong there";
            return false;
        }
        const unsigned char* p = block.data;
        EvpPkeyPtr key(d2i_PUBKEY(nullptr, &p, block.size));
        if (!key || p != block.data + block.size)
        {
            err = std::string("key file ") + path + " holds a public key that does not decode";
            return false;
        }
        const std::string refusal = RefusalOf(key.get());
        if (refusal.empty())
            keys.push_back(std::move(key));
        else
            m_refusals.push_back("key " + std::to_string(blocks) + ": " + refusal);
    }
    ERR_clear_error();

    if (keys.empty())
    {
        if (blocks == 0)
            err = std::string("key file ") + path + " holds no public key";
        else
            err = std::string("key file ") + path +
                  " holds no accepted key (RSA of 2048 bits or more with an odd exponent of"
                  " 65537 or more, or EC P-256; " +
                  Refusals() + ")";
        return false;
    }
    m_keys = std::move(keys);
    return true;
}

std::string CTrustStore::Refusals() const
{
    std::string text;
    for (const std::string& refusal : m_refusals)
        text += (text.empty() ? "" : "; ") + refusal;
    return text;
}
