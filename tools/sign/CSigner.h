// Signs update components and registry entries in the form the updater checks.
#ifndef PARCSIGN_CSIGNER_H
#define PARCSIGN_CSIGNER_H

#include <string>
#include <vector>

#include "OpenSslPtr.h"

class CSigner
{
public:
    bool LoadKey(const std::string& privateKeyPath, std::string& err);
    void SetKey(EvpPkeyPtr key) { m_key = std::move(key); }
    EVP_PKEY* Key() const { return m_key.get(); }

    // Writes the raw signature bytes to sigPath; the input is streamed.
    bool SignComponent(const std::string& installName, const std::string& inPath, const std::string& sigPath,
                       std::string& err);
    // The base64 text for the entry's "signature" attribute.
    bool SignRegistryEntry(const std::string& hkey, const std::string& path, const std::string& key,
                           const std::string& value, std::string& base64, std::string& err);

private:
    bool Begin(EvpMdCtxPtr& ctx, std::string& err);
    bool Finish(EVP_MD_CTX* ctx, std::vector<unsigned char>& sig, std::string& err);

    EvpPkeyPtr m_key;
};

#endif
