/*
 * Checks one signature over a message that arrives in pieces, trying every key of a trust store in
 * parallel. Begin sets up one SHA-256 digest-verify context per usable key. Update and
 * UpdateFromFile feed the same bytes to each live context. Finish asks each context for the final
 * check and then discards them all. Calls must run in the order Begin, any number of updates, then
 * Finish.
 */
#include "CSignatureVerifier.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <openssl/err.h>
#include <openssl/rsa.h>

namespace
{
// Bytes per fread in UpdateFromFile; the buffer is on the heap, not the stack.
const size_t kChunk = 64 * 1024;

struct FileClose
{
    void operator()(FILE* f) const { std::fclose(f); }
};
} // namespace

bool CSignatureVerifier::Begin(const CTrustStore& store, std::string& err)
{
    // Clearing first lets one verifier be reused for a new check.
    m_contexts.clear();
    for (const EvpPkeyPtr& key : store.Keys())
    {
        EvpMdCtxPtr ctx(EVP_MD_CTX_new());
        EVP_PKEY_CTX* pctx = nullptr;
        // A key that cannot be set up is skipped, not fatal; Begin fails only when no key remains.
        if (!ctx || EVP_DigestVerifyInit(ctx.get(), &pctx, EVP_sha256(), nullptr, key.get()) != 1)
            continue;
        if (EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_RSA &&
            EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) <= 0)
            continue;
        m_contexts.push_back(std::move(ctx));
    }
    // Skipped keys leave OpenSSL errors queued; clearing them keeps them from surfacing in later
    // calls on this thread.
    ERR_clear_error();
    if (m_contexts.empty())
    {
        err = "no trusted key could be prepared for verification";
        return false;
    }
    return true;
}

void CSignatureVerifier::Update(const void* data, size_t size)
{
    for (auto it = m_contexts.begin(); it != m_contexts.end();)
    {
        // A context whose update failed is erased, so Finish can never accept a signature on a
        // partial digest; erase returns the next valid iterator.
        if (EVP_DigestVerifyUpdate(it->get(), data, size) == 1)
            ++it;
        else
            it = m_contexts.erase(it);
    }
}

bool CSignatureVerifier::UpdateFromFile(const char* path, std::string& err)
{
    std::unique_ptr<FILE, FileClose> file(std::fopen(path, "rb"));
    if (!file)
    {
        err = std::string("cannot read component file ") + path + ": " + std::strerror(errno);
        return false;
    }
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kChunk]);
    for (;;)
    {
        const size_t got = std::fread(buffer.get(), 1, kChunk, file.get());
        if (got > 0)
            Update(buffer.get(), got);
        // A short read means end of file or an error, and ferror tells which. Example: a file of
        // exactly 64 KiB reads one full chunk, then a read of 0 ends the loop.
        if (got < kChunk)
        {
            if (std::ferror(file.get()))
            {
                err = std::string("error reading component file ") + path;
                return false;
            }
            return true;
        }
    }
}

bool CSignatureVerifier::Finish(const std::vector<unsigned char>& signature)
{
    bool verified = false;
    // An empty signature never verifies, and no context is asked.
    if (!signature.empty())
    {
        for (const EvpMdCtxPtr& ctx : m_contexts)
        {
            if (EVP_DigestVerifyFinal(ctx.get(), signature.data(), signature.size()) == 1)
            {
                verified = true;
                break;
            }
        }
    }
    // The final call uses up the contexts, so they are dropped; another check needs a new Begin.
    m_contexts.clear();
    ERR_clear_error();
    return verified;
}
