/*
 * Generates RSA or EC key pairs with OpenSSL's one-call keygen and writes them as PEM. The private
 * key goes unencrypted into a file with mode 0600, and the public key into a file that is either
 * overwritten or appended to. Each function reports failure through err and clears OpenSSL's error
 * queue, so leftover errors do not show up in later calls.
 */
#include "CKeyGenerator.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/pem.h>

namespace
{
// fclose flushes the buffered PEM text, so a failure here can mean the file on disk is incomplete.
bool CloseChecked(FILE* file, const std::string& path, std::string& err)
{
    if (std::fclose(file) != 0)
    {
        err = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
} // namespace

EvpPkeyPtr CKeyGenerator::GenerateRsa(unsigned bits, std::string& err)
{
    EvpPkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits)));
    if (!key)
        err = "cannot generate an RSA key of " + std::to_string(bits) + " bits";
    ERR_clear_error();
    return key;
}

EvpPkeyPtr CKeyGenerator::GenerateEc(const std::string& curve, std::string& err)
{
    EvpPkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curve.c_str()));
    if (!key)
        err = "cannot generate an EC key on curve " + curve;
    ERR_clear_error();
    return key;
}

bool CKeyGenerator::WritePrivateKey(EVP_PKEY* key, const std::string& path, std::string& err)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
    {
        err = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    // An existing file keeps its old mode through O_CREAT; tighten it too.
    ::fchmod(fd, 0600);
    FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr)
    {
        ::close(fd);
        err = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    // No cipher and no pass phrase are given, so the key is stored unencrypted.
    const bool written = PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    ERR_clear_error();
    // The file is closed even when writing failed. A write failure then replaces any close message
    // in err, so err names the write.
    const bool closed = CloseChecked(file, path, err);
    if (!written)
    {
        err = "cannot write the private key to " + path;
        return false;
    }
    return closed;
}

bool CKeyGenerator::WritePublicKey(EVP_PKEY* key, const std::string& path, bool append, std::string& err)
{
    // Plain fopen with default permissions, since this is only the public half. "ab" adds another
    // PEM block after the ones already in the file.
    FILE* file = std::fopen(path.c_str(), append ? "ab" : "wb");
    if (file == nullptr)
    {
        err = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = PEM_write_PUBKEY(file, key) == 1;
    ERR_clear_error();
    const bool closed = CloseChecked(file, path, err);
    if (!written)
    {
        err = "cannot write the public key to " + path;
        return false;
    }
    return closed;
}
