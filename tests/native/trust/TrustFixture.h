// Keys made once per test program, in a private temporary folder, and the
// file helpers the signature tests share.
#ifndef TRUSTFIXTURE_H
#define TRUSTFIXTURE_H

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "OpenSslPtr.h"

class TrustFixture : public ::testing::Test
{
public:
    // "ec", "ec-other", "rsa" (2048), and the rejected "rsa1024", "p384", "secp256k1".
    static void SetUpTestSuite();

    static const std::string& Dir() { return s_dir; }
    static std::string PathOf(const std::string& name) { return s_dir + "/" + name; }
    static EVP_PKEY* Key(const std::string& name);
    static std::string PublicPem(const std::string& name);

    // A key file holding the public keys named, in that order.
    static std::string WriteKeyFile(const std::string& file, const std::vector<std::string>& keys);

    static void WriteFile(const std::string& path, const std::string& bytes);
    static std::string ReadFile(const std::string& path);

    static bool SignComponent(const std::string& key, const std::string& installName, const std::string& in,
                              const std::string& sigOut);
    static std::string SignRegistry(const std::string& key, const std::string& hkey, const std::string& path,
                                    const std::string& name, const std::string& value);

private:
    static std::string s_dir;
    static std::map<std::string, EvpPkeyPtr> s_keys;
};

#endif
