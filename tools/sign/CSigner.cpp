/*
 * Signs with SHA-256 using a private key that is loaded from an unencrypted PEM file or set
 * directly, with PKCS#1 v1.5 padding when the key is RSA. Both signing calls first build their
 * message or header through CSignedMessage. They then open a digest-sign context in Begin, feed
 * it, and take the signature from Finish. A component's signature goes raw to a file, and a
 * registry entry's comes back as base64. OpenSSL's error queue is cleared after each step, and
 * failures are reported through err.
 */
#include "CSigner.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "CBase64.h"
#include "CSignedMessage.h"

namespace
{
// Read size for streaming a component, so a file of any size is signed without being loaded whole.
const size_t kChunk = 64 * 1024;

struct FileClose
{
    void operator()(FILE* f) const { std::fclose(f); }
};

// Never prompt on the terminal for a pass phrase.
int NoPassphrase(char*, int, int, void*)
{
    // A negative result tells OpenSSL that no pass phrase is available, so an encrypted key fails
    // to load and LoadKey reports it.
    return -1;
}
} // namespace

bool CSigner::LoadKey(const std::string& privateKeyPath, std::string& err)
{
    std::unique_ptr<FILE, FileClose> file(std::fopen(privateKeyPath.c_str(), "rb"));
    if (!file)
    {
        err = "cannot read " + privateKeyPath + ": " + std::strerror(errno);
        return false;
    }
    // reset drops any earlier key even when this read fails, and m_key is then left null.
    m_key.reset(PEM_read_PrivateKey(file.get(), nullptr, NoPassphrase, nullptr));
    ERR_clear_error();
    if (!m_key)
    {
        err = privateKeyPath + " holds no usable unencrypted private key";
        return false;
    }
    return true;
}

bool CSigner::Begin(EvpMdCtxPtr& ctx, std::string& err)
{
    if (!m_key)
    {
        err = "no signing key loaded";
        return false;
    }
    ctx.reset(EVP_MD_CTX_new());
    EVP_PKEY_CTX* pctx = nullptr;
    // pctx belongs to ctx and is only valid while ctx lives; it is taken here so the RSA padding
    // can be set below.
    bool ok = ctx && EVP_DigestSignInit(ctx.get(), &pctx, EVP_sha256(), nullptr, m_key.get()) == 1;
    if (ok && EVP_PKEY_get_base_id(m_key.get()) == EVP_PKEY_RSA)
        ok = EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) > 0;
    ERR_clear_error();
    if (!ok)
        err = "the key cannot make SHA-256 signatures";
    return ok;
}

bool CSigner::Finish(EVP_MD_CTX* ctx, std::vector<unsigned char>& sig, std::string& err)
{
    size_t size = 0;
    // The first call, with null output, gives the largest possible signature size. The second call
    // writes the signature and sets size to its real length, which can be shorter for ECDSA, hence
    // the second resize. On failure sig ends up empty.
    bool ok = EVP_DigestSignFinal(ctx, nullptr, &size) == 1;
    if (ok)
    {
        sig.resize(size);
        ok = EVP_DigestSignFinal(ctx, sig.data(), &size) == 1;
        sig.resize(ok ? size : 0);
    }
    ERR_clear_error();
    if (!ok)
        err = "signing failed";
    return ok;
}

bool CSigner::SignComponent(const std::string& installName, const std::string& inPath, const std::string& sigPath,
                            std::string& err)
{
    std::string header;
    if (!CSignedMessage::ComponentHeader(installName, header, err))
        return false;
    EvpMdCtxPtr ctx;
    if (!Begin(ctx, err))
        return false;
    std::unique_ptr<FILE, FileClose> in(std::fopen(inPath.c_str(), "rb"));
    if (!in)
    {
        err = "cannot read " + inPath + ": " + std::strerror(errno);
        return false;
    }
    // The header is hashed before the file bytes, so the signature covers the header followed by
    // the file contents. An empty file is signed over the header alone.
    bool ok = EVP_DigestSignUpdate(ctx.get(), header.data(), header.size()) == 1;
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kChunk]);
    while (ok)
    {
        const size_t got = std::fread(buffer.get(), 1, kChunk, in.get());
        if (got > 0)
            ok = EVP_DigestSignUpdate(ctx.get(), buffer.get(), got) == 1;
        // A short read means either end of file or a read error; ferror below tells the two apart.
        if (got < kChunk)
            break;
    }
    if (std::ferror(in.get()))
    {
        err = "error reading " + inPath;
        return false;
    }
    if (!ok)
    {
        ERR_clear_error();
        err = "signing failed";
        return false;
    }
    std::vector<unsigned char> sig;
    if (!Finish(ctx.get(), sig, err))
        return false;

    FILE* out = std::fopen(sigPath.c_str(), "wb");
    if (out == nullptr)
    {
        err = "cannot create " + sigPath + ": " + std::strerror(errno);
        return false;
    }
    // A partial write and a failed close are both reported the same way, and the signature file
    // may be left incomplete.
    const bool written = std::fwrite(sig.data(), 1, sig.size(), out) == sig.size();
    if (std::fclose(out) != 0 || !written)
    {
        err = "cannot write " + sigPath;
        return false;
    }
    return true;
}

bool CSigner::SignRegistryEntry(const std::string& hkey, const std::string& path, const std::string& key,
                                const std::string& value, std::string& base64, std::string& err)
{
    std::string message;
    if (!CSignedMessage::RegistryMessage(hkey, path, key, value, message, err))
        return false;
    EvpMdCtxPtr ctx;
    if (!Begin(ctx, err))
        return false;
    if (EVP_DigestSignUpdate(ctx.get(), message.data(), message.size()) != 1)
    {
        ERR_clear_error();
        err = "signing failed";
        return false;
    }
    std::vector<unsigned char> sig;
    if (!Finish(ctx.get(), sig, err))
        return false;
    base64 = CBase64::Encode(sig.data(), sig.size());
    return true;
}
