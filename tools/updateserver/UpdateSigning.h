#pragma once
#include <mutex>
#include <string>

#include "CSigner.h"

// The server's two signers, made fresh at every start: the trusted one, whose
// public key goes into the trust file the updater is pointed at, and another
// one that the trust file does not hold (for "wrong key" tests). The private
// keys never leave the process.
class UpdateSigning
{
public:
    // Writes <dir>/trusted-keys.pem and uses <dir>/work for scratch files.
    bool init(const std::string& dir, std::string& err);
    const std::string& keyFile() const { return m_keyFile; }
    // The PEM public key of the signer that the trust file does not hold.
    const std::string& otherPublicKey() const { return m_otherPublicKey; }

    // mode: good, wrongkey, othername (the trusted key over another install
    // name) or truncated (a good signature cut short). The raw signature bytes.
    bool signComponent(const std::string& mode, const std::string& installName, const std::string& content,
                       std::string& signature, std::string& err);
    // The base64 text of an entry's signature; trusted false uses the other key.
    bool signRegistry(bool trusted, const std::string& hkey, const std::string& path, const std::string& key,
                      const std::string& value, std::string& base64, std::string& err);

    static bool isComponentMode(const std::string& mode);

private:
    std::mutex m_lock;
    CSigner m_trusted;
    CSigner m_other;
    std::string m_keyFile;
    std::string m_otherPublicKey;
    std::string m_work;
    unsigned m_counter = 0;
};
