/*
 * Wraps one OpenSSL server context. load builds it from a certificate chain and a private key and
 * checks that they match. accept then runs a blocking server handshake on each socket with that
 * context. The destructor and every call to load free the previous context, so load may be
 * repeated.
 */
#include "TlsContext.h"

#include <openssl/err.h>

namespace
{
std::string LastError(const std::string& what)
{
    // ERR_get_error takes the oldest queued error for the message, and the rest of the queue is
    // dropped so a later call does not report these errors again.
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return what;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return what + ": " + text;
}
} // namespace

TlsContext::~TlsContext()
{
    SSL_CTX_free(m_context);
}

bool TlsContext::load(const std::string& certFile, const std::string& keyFile, std::string& error)
{
    // Freeing first lets load run again; on the first call m_context is null, which SSL_CTX_free
    // ignores.
    SSL_CTX_free(m_context);
    m_context = SSL_CTX_new(TLS_server_method());
    if (!m_context)
    {
        error = LastError("cannot create a TLS context");
        return false;
    }
    if (SSL_CTX_use_certificate_chain_file(m_context, certFile.c_str()) != 1)
    {
        error = LastError("cannot use the certificate " + certFile);
        return false;
    }
    if (SSL_CTX_use_PrivateKey_file(m_context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
    {
        error = LastError("cannot use the key " + keyFile);
        return false;
    }
    // Compares the key with the certificate already set, so this check must come after both use
    // calls.
    if (SSL_CTX_check_private_key(m_context) != 1)
    {
        error = LastError("the key " + keyFile + " does not belong to the certificate " + certFile);
        return false;
    }
    return true;
}

SSL* TlsContext::accept(int fd) const
{
    SSL* ssl = m_context ? SSL_new(m_context) : nullptr;
    if (!ssl)
        return nullptr;
    if (SSL_set_fd(ssl, fd) != 1 || SSL_accept(ssl) != 1)
    {
        // Drops the failed handshake's errors so a later LastError on this thread does not pick
        // them up.
        ERR_clear_error();
        SSL_free(ssl);
        return nullptr;
    }
    return ssl;
}
