#pragma once
#include <openssl/ssl.h>

#include <string>

// The server's side of TLS: one certificate chain and key for every
// connection. The sockets stay blocking, so each connection's thread runs its
// own handshake and reads and writes through its SSL object.
class TlsContext
{
public:
    TlsContext() = default;
    ~TlsContext();

    // The certificate file may hold the whole chain, the server's certificate
    // first; false with OpenSSL's reason when either file cannot be used.
    bool load(const std::string& certFile, const std::string& keyFile, std::string& error);

    // The server handshake on fd; nullptr when it fails (a client that does
    // not trust the certificate hangs up in it). The caller frees the object.
    SSL* accept(int fd) const;

private:
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    SSL_CTX* m_context = nullptr;
};
