// Checks one SHA-256 signature against every key of a trust store at once:
// the message is fed in pieces (a file is streamed, never held whole), and
// the signature verifies when any key's EVP_DigestVerifyFinal gives exactly 1.
#ifndef PARCTRUST_CSIGNATUREVERIFIER_H
#define PARCTRUST_CSIGNATUREVERIFIER_H

#include <string>
#include <vector>

#include "CTrustStore.h"

class CSignatureVerifier
{
public:
    // False when no key could be set up; the store must outlive the verifier.
    bool Begin(const CTrustStore& store, std::string& err);
    void Update(const void* data, size_t size);
    bool UpdateFromFile(const char* path, std::string& err);
    bool Finish(const std::vector<unsigned char>& signature);

private:
    // One digest context per key; a context whose update failed is dropped.
    std::vector<EvpMdCtxPtr> m_contexts;
};

#endif
