/*
 * Builds material for signature tests: an RSA public key from a given modulus and exponent through
 * OpenSSL's parameter builder, its PEM text, a SHA-256 digest, and the padded block that a PKCS #1
 * v1.5 SHA-256 signature must decode to.
 */
#include "RsaForgery.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

EvpPkeyPtr RsaPublicKey(const BIGNUM* n, const BIGNUM* e)
{
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n);
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* key = nullptr;
    // If creating the context, init or fromdata fails, key is left null and an empty pointer is
    // returned; the builder, params and context are freed either way.
    if (ctx == nullptr || EVP_PKEY_fromdata_init(ctx) != 1 ||
        EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params) != 1)
        key = nullptr;
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(build);
    return EvpPkeyPtr(key);
}

std::string PublicKeyPem(EVP_PKEY* key)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PUBKEY(bio.get(), key);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

std::string Sha256(const std::string& message)
{
    unsigned char digest[32];
    unsigned int size = 0;
    EVP_Digest(message.data(), message.size(), digest, &size, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<char*>(digest), size);
}

std::string Pkcs1Sha256Block(const std::string& digest, size_t modulusBytes)
{
    const std::string digestInfo("\x30\x31\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20", 19);
    const std::string tail = digestInfo + digest;
    // For a 256-byte modulus, tail is 19 + 32 = 51 bytes, so 256 - 3 - 51 = 202 bytes of 0xff sit
    // between the leading 00 01 and the 00 separator.
    std::string block("\x00\x01", 2);
    block += std::string(modulusBytes - 3 - tail.size(), '\xff');
    block += '\0';
    return block + tail;
}
