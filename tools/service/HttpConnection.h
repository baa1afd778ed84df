#pragma once
#include "HttpReply.h"
#include "HttpRequest.h"

#include <functional>
#include <string>
#include <vector>

typedef struct ssl_st SSL;

// One client socket: reads request heads and bodies (Content-Length or
// chunked, answering "Expect: 100-continue" when the body is first read) and
// writes replies. The socket stays open for the next request unless a reply
// closes it; the owner closes the descriptor. Over TLS every byte goes
// through the connection's SSL object, which the connection frees.
class HttpConnection
{
public:
    enum class ReadStatus
    {
        Ok,
        Closed,
        Bad
    };

    explicit HttpConnection(int fd, SSL* ssl = nullptr);
    ~HttpConnection();

    ReadStatus readRequest(HttpRequest& request);

    // Streams the body to sink in pieces; false when the peer fails, the body
    // is malformed or sink returns false.
    bool readBody(const std::function<bool(const char*, size_t)>& sink);
    bool readBodyToString(std::string& out, size_t limit);
    bool discardBody();
    long long bodyBytesRead() const { return m_bodyRead; }
    bool bodyPending() const { return m_bodyPending; }
    // The client waits for "100 Continue" before it sends the body.
    bool continueOwed() const { return m_bodyPending && m_expectContinue && !m_continueSent; }
    // For tests: the body ends for the reader after that many bytes, as a
    // connection lost in the middle of it would; the connection is then cut.
    void cutBodyAfter(long long bytes) { m_cutAt = bytes; }
    bool bodyCut() const { return m_bodyCut; }

    // trickleMs > 0 sends the body in small pieces with that pause between them.
    bool send(const HttpReply& reply, int trickleMs = 0);
    // The head one byte at a time with pauseMs between, then the body (held
    // in memory) whole;
    // false as soon as goOn (asked every few milliseconds) answers false or
    // the client has gone.
    bool sendWithSlowHead(const HttpReply& reply, int pauseMs, const std::function<bool()>& goOn);
    // A chunked reply of the opening and then the piece again and again,
    // for as long as the client reads; false once it has gone.
    bool sendEndless(int status, const std::string& contentType, const std::string& opening, const std::string& piece);
    // Half-closes and drains what the client still sends, so the reply is not
    // lost to a reset when unread body bytes remain.
    void lingerClose();

private:
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    bool fill();
    ssize_t receiveSome(char* data, size_t length);
    ssize_t sendSome(const char* data, size_t length);
    bool sendFile(int fileFd, long long length);
    bool readLine(std::string& line, size_t maxLength);
    bool sendAll(const char* data, size_t length);
    bool sendTrickled(const char* data, size_t length, int pauseMs);
    static std::string headOf(const HttpReply& reply, long long length);

    int m_fd;
    SSL* m_ssl;
    std::vector<char> m_buffer;
    size_t m_begin = 0, m_end = 0;

    bool m_bodyPending = false;
    bool m_chunked = false;
    bool m_expectContinue = false;
    bool m_continueSent = false;
    long long m_remaining = 0; // bytes left in the body or the current chunk
    bool m_inChunk = false;
    long long m_bodyRead = 0;
    long long m_cutAt = -1; // -1: never
    bool m_bodyCut = false;
};
