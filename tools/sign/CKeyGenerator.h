// Makes signing key pairs and writes them as PEM files.
#ifndef PARCSIGN_CKEYGENERATOR_H
#define PARCSIGN_CKEYGENERATOR_H

#include <string>

#include "OpenSslPtr.h"

class CKeyGenerator
{
public:
    static EvpPkeyPtr GenerateRsa(unsigned bits, std::string& err);
    // curve: an OpenSSL curve name such as "P-256", "P-384", "secp256k1".
    static EvpPkeyPtr GenerateEc(const std::string& curve, std::string& err);

    // The private key is written unencrypted, readable by its owner only.
    static bool WritePrivateKey(EVP_PKEY* key, const std::string& path, std::string& err);
    // Appends with append=true, so several keys can share one trust file.
    static bool WritePublicKey(EVP_PKEY* key, const std::string& path, bool append, std::string& err);
};

#endif
