// Owning pointers for the OpenSSL objects the trust code holds.
#ifndef PARCTRUST_OPENSSLPTR_H
#define PARCTRUST_OPENSSLPTR_H

#include <memory>

#include <openssl/bio.h>
#include <openssl/evp.h>

// Deleters that let std::unique_ptr release each OpenSSL object with its own free function, so
// early returns and exceptions free it.
struct EvpPkeyFree
{
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct EvpMdCtxFree
{
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct EvpPkeyCtxFree
{
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct BioFree
{
    // A BIO created with BIO_CLOSE, as CTrustStore::Load does, also closes its FILE when freed.
    void operator()(BIO* p) const { BIO_free(p); }
};

using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;
using EvpMdCtxPtr = std::unique_ptr<EVP_MD_CTX, EvpMdCtxFree>;
using EvpPkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, EvpPkeyCtxFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

#endif
