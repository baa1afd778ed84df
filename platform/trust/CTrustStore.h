// The trusted public keys, read from the installation's PEM key file.
#ifndef PARCTRUST_CTRUSTSTORE_H
#define PARCTRUST_CTRUSTSTORE_H

#include <string>
#include <vector>

#include "OpenSslPtr.h"

class CTrustStore
{
public:
    // Reads every "PUBLIC KEY" block of the file and keeps the accepted ones.
    // False (with a reason) when the file cannot be read, holds anything but
    // public keys, or holds no accepted key; the store is then empty.
    bool Load(const char* path, std::string& err);

    const std::vector<EvpPkeyPtr>& Keys() const { return m_keys; }
    size_t RejectedCount() const { return m_refusals.size(); }
    // Why each ignored key was refused ("key 2: ..."), "; " between them.
    std::string Refusals() const;

    // "" for an accepted key, else why it is refused. Accepted: RSA of at
    // least 2048 bits with an odd public exponent of at least 65537, or EC on
    // P-256; either must also pass OpenSSL's whole public-key check.
    static std::string RefusalOf(EVP_PKEY* key);
    static bool IsAcceptedKey(EVP_PKEY* key) { return RefusalOf(key).empty(); }

private:
    std::vector<EvpPkeyPtr> m_keys;
    std::vector<std::string> m_refusals;
};

#endif
