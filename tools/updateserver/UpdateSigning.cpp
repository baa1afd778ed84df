/*
 * Keeps two freshly generated P-256 signers: the trusted one, whose public key goes to the trust
 * file, and another. It produces component and registry signatures with them. init must succeed
 * before any signing, since it creates the scratch directory and gives both signers their keys.
 * Component signing goes through files: the content is written to a numbered scratch file, CSigner
 * signs it into another, and both are removed once the signature is read back. m_lock serialises
 * all signing and keeps the scratch counter unique.
 */
#include "UpdateSigning.h"

#include "CKeyGenerator.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Success is judged after close, so a failed flush also counts as failure.
bool writeWhole(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    return static_cast<bool>(out);
}

bool readWhole(const std::string& path, std::string& content)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    content = text.str();
    return true;
}
} // namespace

bool UpdateSigning::isComponentMode(const std::string& mode)
{
    return mode == "good" || mode == "wrongkey" || mode == "othername" || mode == "truncated";
}

bool UpdateSigning::init(const std::string& dir, std::string& err)
{
    // An existing directory is reused; any other mkdir failure stops init with the errno text.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    {
        err = "cannot create " + dir + ": " + strerror(errno);
        return false;
    }
    m_work = dir + "/work";
    if (mkdir(m_work.c_str(), 0700) != 0 && errno != EEXIST)
    {
        err = "cannot create " + m_work + ": " + strerror(errno);
        return false;
    }
    // Both keys exist only in memory; only their public halves are written below.
    EvpPkeyPtr trusted = CKeyGenerator::GenerateEc("P-256", err);
    if (!trusted)
        return false;
    EvpPkeyPtr other = CKeyGenerator::GenerateEc("P-256", err);
    if (!other)
        return false;
    m_keyFile = dir + "/trusted-keys.pem";
    if (!CKeyGenerator::WritePublicKey(trusted.get(), m_keyFile, false, err))
        return false;
    const std::string otherFile = dir + "/other-key.pem";
    if (!CKeyGenerator::WritePublicKey(other.get(), otherFile, false, err))
        return false;
    // The other key's PEM text is kept in memory for the otherkey route.
    if (!readWhole(otherFile, m_otherPublicKey))
    {
        err = "cannot read " + otherFile;
        return false;
    }
    m_trusted.SetKey(std::move(trusted));
    m_other.SetKey(std::move(other));
    return true;
}

bool UpdateSigning::signComponent(const std::string& mode, const std::string& installName, const std::string& content,
                                  std::string& signature, std::string& err)
{
    if (!isComponentMode(mode))
    {
        err = "unknown signature mode " + mode;
        return false;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    // Each call takes new names c1, c2, ... under the lock, so concurrent uploads never share
    // scratch files.
    std::string stem = m_work + "/c" + std::to_string(++m_counter);
    std::string in = stem + ".bin", out = stem + ".sig";
    // Only wrongkey uses the other key; every other mode signs with the trusted one.
    CSigner& signer = mode == "wrongkey" ? m_other : m_trusted;
    // othername signs with the trusted key but over a prefixed name, so the signature does not
    // hold for the real install name.
    std::string name = mode == "othername" ? "other-" + installName : installName;
    bool ok = writeWhole(in, content);
    if (!ok)
        err = "cannot write " + in;
    ok = ok && signer.SignComponent(name, in, out, err);
    if (ok && !readWhole(out, signature))
    {
        err = "cannot read " + out;
        ok = false;
    }
    // Both scratch files are removed on success and on failure alike.
    unlink(in.c_str());
    unlink(out.c_str());
    // The first half of a valid signature is kept: 64 bytes become 32.
    if (ok && mode == "truncated")
        signature.resize(signature.size() / 2);
    return ok;
}

bool UpdateSigning::signRegistry(bool trusted, const std::string& hkey, const std::string& path, const std::string& key,
                                 const std::string& value, std::string& base64, std::string& err)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return (trusted ? m_trusted : m_other).SignRegistryEntry(hkey, path, key, value, base64, err);
}
