/*
 * Implements a blocking HTTP/1.1 client over one keep-alive socket. request builds the text, drops
 * a connection the server has already closed, and passes it to raw, which sends through sendOnly
 * (connecting lazily) and then parses with readReply. All reading goes through m_buffer: fill
 * appends what recv returns, readLine takes one line, and any bytes left after a reply's body stay
 * there for the next reply. Any read or parse failure disconnects, which also empties the buffer,
 * and gives status 0.
 */
#include "RawHttpClient.h"

#include "TextCodec.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace
{
std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}
} // namespace

std::string RawHttpResponse::header(const std::string& name) const
{
    for (const auto& h : headers)
        if (lower(h.first) == lower(name))
            return h.second;
    return std::string();
}

RawHttpClient::RawHttpClient(const std::string& host, int port)
    : m_host(host)
    , m_port(port)
{
}

RawHttpClient::~RawHttpClient()
{
    disconnect();
}

void RawHttpClient::disconnect()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_buffer.clear();
}

bool RawHttpClient::ensureConnected()
{
    if (m_fd >= 0)
        return true;
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(m_port));
    // inet_pton accepts only a numeric IPv4 address and does not resolve names, so anything else
    // fails here and the new socket is closed.
    if (inet_pton(AF_INET, m_host.c_str(), &address.sin_addr) != 1 ||
        connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        disconnect();
        return false;
    }
    // With this timeout a silent server makes recv fail, and fill treats that as end of data.
    timeval timeout{10, 0};
    setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    int one = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

bool RawHttpClient::sendOnly(const std::string& bytes)
{
    if (!ensureConnected())
        return false;
    size_t done = 0;
    while (done < bytes.size())
    {
        // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE;
        // partial sends loop until every byte is out.
        ssize_t n = send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool RawHttpClient::fill()
{
    // One recv per call: it returns after appending what arrived, and returns false on end of
    // stream, error or timeout.
    char piece[65536];
    for (;;)
    {
        ssize_t n = recv(m_fd, piece, sizeof piece, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        m_buffer.append(piece, static_cast<size_t>(n));
        return true;
    }
}

bool RawHttpClient::readLine(std::string& line)
{
    for (;;)
    {
        size_t newline = m_buffer.find('\n');
        if (newline != std::string::npos)
        {
            line = m_buffer.substr(0, newline);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            m_buffer.erase(0, newline + 1);
            return true;
        }
        if (!fill())
            return false;
    }
}

RawHttpResponse RawHttpClient::readReply(bool acceptInterim)
{
    RawHttpResponse response;
    if (m_fd < 0)
        return response;
    for (;;)
    { // skip interim replies such as "100 Continue"
        response = RawHttpResponse();
        std::string line;
        if (!readLine(line))
        {
            disconnect();
            return RawHttpResponse();
        }
        // At least 12 characters, as in "HTTP/1.1 200", so the status code read from offset 9 is
        // present.
        if (line.compare(0, 5, "HTTP/") != 0 || line.size() < 12)
        {
            disconnect();
            return RawHttpResponse();
        }
        int status = atoi(line.c_str() + 9);
        // Lines without a colon are skipped; leading spaces of a value are dropped, trailing ones
        // kept.
        while (readLine(line) && !line.empty())
        {
            size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            size_t value = line.find_first_not_of(' ', colon + 1);
            response.headers.emplace_back(line.substr(0, colon), value == std::string::npos ? "" : line.substr(value));
        }
        // A 1xx reply is discarded and the loop reads the next status line, unless acceptInterim
        // is set; then the 1xx is returned without reading any body.
        if (status >= 200 || acceptInterim)
        {
            response.status = status;
            if (status < 200)
                return response;
            break;
        }
    }
    std::string length = response.header("Content-Length");
    if (!length.empty())
    {
        size_t wanted = static_cast<size_t>(std::stoull(length));
        while (m_buffer.size() < wanted)
            if (!fill())
            {
                disconnect();
                response.status = 0;
                return response;
            }
        response.body = m_buffer.substr(0, wanted);
        m_buffer.erase(0, wanted);
    }
    else
    {
        // Without Content-Length the body runs to end of connection, so everything left is read
        // and the socket, which cannot carry another reply, is closed.
        while (fill())
        {
        }
        response.body = m_buffer;
        m_buffer.clear();
        disconnect();
    }
    if (lower(response.header("Connection")) == "close")
        disconnect();
    return response;
}

RawHttpResponse RawHttpClient::raw(const std::string& bytes)
{
    if (!sendOnly(bytes))
    {
        disconnect();
        return RawHttpResponse();
    }
    return readReply();
}

RawHttpResponse RawHttpClient::request(const std::string& method, const std::string& target,
                                       const std::vector<std::pair<std::string, std::string>>& headers,
                                       const std::string& body)
{
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: " + m_host + ":" + std::to_string(m_port) + "\r\n";
    for (const auto& h : headers)
        text += h.first + ": " + h.second + "\r\n";
    // POST and PUT always carry Content-Length, even 0, so the server knows there is no body to
    // wait for.
    if (!body.empty() || method == "POST" || method == "PUT")
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += "\r\n" + body;
    if (m_fd >= 0 && peerClosed())
        disconnect(); // the server ended the kept connection
    return raw(text);
}

bool RawHttpClient::peerClosed()
{
    if (m_fd < 0)
        return true;
    pollfd p = {m_fd, POLLIN, 0};
    // A zero-timeout poll with no readable event counts as open; a one-byte MSG_PEEK leaves
    // pending reply data in place, and 0 bytes means the peer closed.
    if (poll(&p, 1, 0) <= 0)
        return false;
    char byte;
    ssize_t n = recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

std::string RawHttpClient::escape(const std::string& text)
{
    return TextCodec::percentEncode(text);
}

std::string RawHttpClient::formEncode(const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::string out;
    for (const auto& field : fields)
    {
        if (!out.empty())
            out += '&';
        out += escape(field.first) + "=" + escape(field.second);
    }
    return out;
}
