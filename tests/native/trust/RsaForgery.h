// What the tests of refused keys need to build a key from its numbers and
// a signature by hand: the numbers, the key, its PEM text, and the PKCS #1
// v1.5 block that an RSA signature of a SHA-256 digest must give.
#ifndef RSAFORGERY_H
#define RSAFORGERY_H

#include <memory>
#include <string>

#include <openssl/bn.h>

#include "OpenSslPtr.h"

struct BnFree
{
    void operator()(BIGNUM* bn) const { BN_free(bn); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnFree>;

// The public RSA key of modulus n and exponent e; empty when OpenSSL refuses it.
EvpPkeyPtr RsaPublicKey(const BIGNUM* n, const BIGNUM* e);
// The "PUBLIC KEY" PEM text of a key.
std::string PublicKeyPem(EVP_PKEY* key);
// The SHA-256 digest of the message, 32 bytes.
std::string Sha256(const std::string& message);
// 00 01 FF .. FF 00, the DigestInfo of SHA-256 and the digest, as long as the modulus.
std::string Pkcs1Sha256Block(const std::string& digest, size_t modulusBytes);

#endif
