/*
 * Serves one client over a plain or TLS socket, with receiveSome and sendSome hiding which.
 * Request heads and bodies are read from one 1 MiB buffer window (m_begin..m_end). readRequest
 * parses a head and resets the body state. The body must then be read or discarded before the next
 * readRequest, or its bytes would be parsed as the next head. Replies are framed by headOf and
 * written whole, trickled, with a slow head, as an endless chunked stream, or with a file copied
 * from disk; lingerClose half-closes and drains at the end.
 */
#include "HttpConnection.h"

#include <cstdio>

#include "TextCodec.h"

#include <openssl/ssl.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
// Each head line must fit here; fill gives up once unconsumed bytes fill all of it.
const size_t kBufferSize = 1 << 20;
const long long kFilePiece = 1 << 16;
const size_t kMaxLine = 16384;
// Header lines after the request line; one more makes the request Bad.
const size_t kMaxHeaders = 100;
const size_t kTrickleChunk = 16;

const char* reasonPhrase(int status)
{
    switch (status)
    {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}
} // namespace

HttpConnection::HttpConnection(int fd, SSL* ssl)
    : m_fd(fd)
    , m_ssl(ssl)
    , m_buffer(kBufferSize)
{
}

// Frees only the SSL object; m_fd stays open here.
HttpConnection::~HttpConnection()
{
    SSL_free(m_ssl);
}

// Like recv: the count read, 0 at the end of the stream, < 0 on an error.
ssize_t HttpConnection::receiveSome(char* data, size_t length)
{
    if (!m_ssl)
        return recv(m_fd, data, length, 0);
    int n = SSL_read(m_ssl, data, length > (1 << 30) ? (1 << 30) : static_cast<int>(length));
    if (n > 0)
        return n;
    // A clean TLS close_notify is end of stream; every other failure is -1 with no meaningful
    // errno, which is why callers retry EINTR only without TLS.
    return SSL_get_error(m_ssl, n) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
}

// Like send without SIGPIPE: the count written, <= 0 when the peer is gone.
ssize_t HttpConnection::sendSome(const char* data, size_t length)
{
    if (!m_ssl)
        return ::send(m_fd, data, length, MSG_NOSIGNAL);
    int n = SSL_write(m_ssl, data, length > (1 << 30) ? (1 << 30) : static_cast<int>(length));
    return n > 0 ? n : -1;
}

bool HttpConnection::fill()
{
    // When everything is consumed, reading restarts at the front so the whole buffer is free.
    if (m_begin == m_end)
        m_begin = m_end = 0;
    // Out of room at the end, so unconsumed bytes move to the front: begin 1000 with the buffer
    // full moves 1047576 bytes down and frees 1000.
    if (m_end == m_buffer.size())
    {
        if (m_begin == 0)
            return false; // a line longer than the buffer
        memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    for (;;)
    {
        ssize_t n = receiveSome(m_buffer.data() + m_end, m_buffer.size() - m_end);
        if (n < 0 && !m_ssl && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        m_end += static_cast<size_t>(n);
        return true;
    }
}

// Takes one line from the buffer, reading more as needed; LF or CRLF ends it and the CR is
// dropped. A too-long line is still consumed when false is returned.
bool HttpConnection::readLine(std::string& line, size_t maxLength)
{
    for (;;)
    {
        const char* start = m_buffer.data() + m_begin;
        const char* newline = static_cast<const char*>(memchr(start, '\n', m_end - m_begin));
        if (newline)
        {
            line.assign(start, newline);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            m_begin += static_cast<size_t>(newline - start) + 1;
            return line.size() <= maxLength;
        }
        // With no newline yet, more than maxLength buffered bytes already prove the line too long,
        // so nothing more is read; readLine(end, 2) fails once three bytes sit there without a
        // newline.
        if (m_end - m_begin > maxLength || !fill())
            return false;
    }
}

HttpConnection::ReadStatus HttpConnection::readRequest(HttpRequest& request)
{
    request = HttpRequest();
    std::vector<std::string> lines;
    std::string line;
    // Blank lines before a request line are allowed (RFC 7230 3.5).
    do
    {
        // A peer closing between requests reads as Closed, not Bad; any failure before the request
        // line, an overlong one included, also gives Closed.
        if (m_begin == m_end && !fill())
            return ReadStatus::Closed;
        if (!readLine(line, kMaxLine))
            return lines.empty() ? ReadStatus::Closed : ReadStatus::Bad;
    } while (line.empty());
    lines.push_back(line);
    for (;;)
    {
        if (!readLine(line, kMaxLine))
            return ReadStatus::Bad;
        if (line.empty())
            break;
        if (lines.size() > kMaxHeaders)
            return ReadStatus::Bad;
        lines.push_back(line);
    }
    std::string error;
    if (!request.parseHead(lines, error))
        return ReadStatus::Bad;
    m_bodyPending = request.hasBody();
    m_chunked = request.chunked;
    m_expectContinue = request.expectContinue;
    m_continueSent = false;
    m_remaining = m_chunked ? 0 : request.contentLength;
    m_inChunk = false;
    m_bodyRead = 0;
    // Clears any earlier cut, so cutBodyAfter only takes effect when called after readRequest.
    m_cutAt = -1;
    m_bodyCut = false;
    return ReadStatus::Ok;
}

bool HttpConnection::readBody(const std::function<bool(const char*, size_t)>& sink)
{
    if (!m_bodyPending)
        return true;
    // 100 Continue is sent lazily, on the first body read, and once only; a handler that never
    // reads the body never invites it.
    if (m_expectContinue && !m_continueSent)
    {
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        if (!sendAll(kContinue, sizeof kContinue - 1))
            return false;
        m_continueSent = true;
    }
    for (;;)
    {
        if (m_chunked && !m_inChunk)
        {
            std::string sizeLine;
            if (!readLine(sizeLine, kMaxLine))
                return false;
            // Chunk extensions after ';' are dropped; at most 15 hex digits keep the size below
            // 16^15, so it cannot overflow a long long.
            sizeLine = TextCodec::trim(sizeLine.substr(0, sizeLine.find(';')));
            if (sizeLine.empty() || sizeLine.size() > 15)
                return false;
            long long size = 0;
            for (char c : sizeLine)
            {
                int digit = (c >= '0' && c <= '9')   ? c - '0'
                            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                     : -1;
                if (digit < 0)
                    return false;
                size = size * 16 + digit;
            }
            // A zero-size chunk ends the body; trailer lines are read up to the blank line and
            // ignored.
            if (size == 0)
            {
                std::string trailer;
                do
                {
                    if (!readLine(trailer, kMaxLine))
                        return false;
                } while (!trailer.empty());
                m_bodyPending = false;
                return true;
            }
            m_remaining = size;
            m_inChunk = true;
        }
        // For Content-Length bodies, 0 left means done, Content-Length 0 included; for chunked
        // ones the chunk's data is through and its CRLF comes next.
        if (m_remaining == 0)
        {
            if (!m_chunked)
            {
                m_bodyPending = false;
                return true;
            }
            std::string end;
            if (!readLine(end, 2) || !end.empty())
                return false; // the CRLF after a chunk
            m_inChunk = false;
            continue;
        }
        if (m_begin == m_end && !fill())
            return false;
        size_t take = m_end - m_begin;
        if (static_cast<long long>(take) > m_remaining)
            take = static_cast<size_t>(m_remaining);
        // Worked cut: m_cutAt 100 with 90 read and 32 buffered gives take 10; sink gets those 10
        // bytes, then readBody returns false with bodyCut() true.
        bool cut = m_cutAt >= 0 && m_bodyRead + static_cast<long long>(take) > m_cutAt;
        if (cut)
            take = static_cast<size_t>(m_cutAt - m_bodyRead);
        // data points into m_buffer and is valid only during the sink call, since the next fill
        // may move or overwrite it.
        const char* data = m_buffer.data() + m_begin;
        m_begin += take;
        m_remaining -= static_cast<long long>(take);
        m_bodyRead += static_cast<long long>(take);
        if (take > 0 && !sink(data, take))
            return false;
        if (cut)
        {
            m_bodyCut = true;
            return false;
        }
    }
}

// Fails once the body would pass limit: with limit 10, 8 bytes held and a 4-byte piece, it returns
// false and out keeps the 8.
bool HttpConnection::readBodyToString(std::string& out, size_t limit)
{
    out.clear();
    return readBody([&](const char* data, size_t length) {
        if (out.size() + length > limit)
            return false;
        out.append(data, length);
        return true;
    });
}

// Consumes the body so the next request's bytes come next in the buffer; it still sends 100
// Continue if owed.
bool HttpConnection::discardBody()
{
    return readBody([](const char*, size_t) { return true; });
}

bool HttpConnection::sendAll(const char* data, size_t length)
{
    while (length > 0)
    {
        ssize_t n = sendSome(data, length);
        if (n < 0 && !m_ssl && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// 40 bytes at 50 ms go as 16, 16 and 8 bytes with two pauses, none after the last piece.
bool HttpConnection::sendTrickled(const char* data, size_t length, int pauseMs)
{
    while (length > 0)
    {
        size_t piece = length < kTrickleChunk ? length : kTrickleChunk;
        if (!sendAll(data, piece))
            return false;
        data += piece;
        length -= piece;
        if (length > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    return true;
}

// Content-Type and Content-Length come first, then reply.headers in order, unchecked for
// duplicates; length is passed in because a file reply's size is fileSize.
std::string HttpConnection::headOf(const HttpReply& reply, long long length)
{
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    head += "Content-Length: " + std::to_string(length) + "\r\n";
    for (const auto& h : reply.headers)
        head += h.first + ": " + h.second + "\r\n";
    if (reply.close)
        head += "Connection: close\r\n";
    head += "\r\n";
    return head;
}

// Ignores fileFd and sends only body. Every head byte, the last included, is followed by a pause
// in 10 ms steps with goOn asked before each; with pauseMs 0 goOn is never asked. An 80-byte head
// at 50 ms takes about 4 s.
bool HttpConnection::sendWithSlowHead(const HttpReply& reply, int pauseMs, const std::function<bool()>& goOn)
{
    const std::string head = headOf(reply, static_cast<long long>(reply.body.size()));
    for (char c : head)
    {
        if (!sendAll(&c, 1))
            return false;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(pauseMs);
        while (std::chrono::steady_clock::now() < end)
        {
            if (!goOn())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return sendAll(reply.body.data(), reply.body.size());
}

bool HttpConnection::send(const HttpReply& reply, int trickleMs)
{
    long long length = reply.fileFd >= 0 ? reply.fileSize : static_cast<long long>(reply.body.size());
    std::string head = headOf(reply, length);

    if (trickleMs > 0)
    {
        // The head goes whole: clients judge a transfer's speed by body bytes, so a
        // trickled head would read as a stall rather than a slow reply.
        if (!sendAll(head.data(), head.size()))
            return false;
        if (reply.fileFd < 0)
            return sendTrickled(reply.body.data(), reply.body.size(), trickleMs);
        // Unlike sendTrickled, the file path pauses before each 16-byte piece, the first included.
        char piece[kTrickleChunk];
        for (off_t offset = 0; offset < length;)
        {
            ssize_t n = pread(reply.fileFd, piece, sizeof piece, offset);
            if (n <= 0)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(trickleMs));
            if (!sendAll(piece, static_cast<size_t>(n)))
                return false;
            offset += n;
        }
        return true;
    }
    if (reply.fileFd < 0)
    {
        head += reply.body;
        return sendAll(head.data(), head.size());
    }
    return sendAll(head.data(), head.size()) && sendFile(reply.fileFd, length);
}

bool HttpConnection::sendEndless(int status, const std::string& contentType, const std::string& opening,
                                 const std::string& piece)
{
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
    head += "Content-Type: " + contentType + "\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Frames data as one chunk with its size in hex: "hello" becomes 5, CRLF, hello, CRLF.
    auto chunk = [](const std::string& data) {
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", data.size());
        return std::string(size) + data + "\r\n";
    };
    if (!opening.empty())
        head += chunk(opening);
    if (!sendAll(head.data(), head.size()))
        return false;
    // piece is repeated until the block reaches 64 KiB; the block is framed once, so every write
    // reuses the same bytes.
    std::string block;
    while (block.size() < 64 * 1024)
        block += piece;
    std::string framed = chunk(block);
    for (;;)
    {
        if (!sendAll(framed.data(), framed.size()))
            return false;
    }
}

bool HttpConnection::sendFile(int fileFd, long long length)
{
    off_t offset = 0;
    // Over TLS the file is copied with pread in 64 KiB pieces, which never moves the file's own
    // offset.
    if (m_ssl)
    {
        // The kernel cannot encrypt: the file goes through a buffer of its
        // own (the read buffer may hold the client's next request).
        std::vector<char> piece(kFilePiece);
        while (offset < length)
        {
            long long left = length - offset;
            ssize_t n = pread(fileFd, piece.data(), static_cast<size_t>(left < kFilePiece ? left : kFilePiece), offset);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || !sendAll(piece.data(), static_cast<size_t>(n)))
                return false;
            offset += n;
        }
        return true;
    }
    while (offset < length)
    {
        long long left = length - offset;
        // sendfile advances offset itself; each call is capped at 1 GiB, and a return of 0 before
        // length fails the copy.
        ssize_t n = sendfile(m_fd, fileFd, &offset, static_cast<size_t>(left < (1 << 30) ? left : (1 << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
    }
    return true;
}

void HttpConnection::lingerClose()
{
    if (m_ssl)
        SSL_shutdown(m_ssl); // the close notice; what follows is only drained
    // The FIN tells the client the reply is complete while its remaining bytes can still be read.
    shutdown(m_fd, SHUT_WR);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    char sink[65536];
    while (std::chrono::steady_clock::now() < deadline)
    {
        struct pollfd p = {m_fd, POLLIN, 0};
        if (poll(&p, 1, 100) < 0 && errno != EINTR)
            return;
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        ssize_t n = recv(m_fd, sink, sizeof sink, 0);
        if (n <= 0)
            return;
    }
}
