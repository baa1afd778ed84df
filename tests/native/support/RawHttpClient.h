#pragma once
#include <string>
#include <utility>
#include <vector>

struct RawHttpResponse
{
    int status = 0;                                           // 0: the connection ended before a complete reply
    std::vector<std::pair<std::string, std::string>> headers; // names as sent
    std::string body;
    std::string header(const std::string& name) const; // case-insensitive, "" when absent
};

// A tiny blocking HTTP/1.1 client over one socket, for the service's control
// routes and for tests that must send exactly chosen bytes. No libcurl, so a
// fault of the client library can never hide here. Replies are read by their
// Content-Length (or to the end of the connection); a 10 s receive timeout
// keeps a silent server from hanging a test.
class RawHttpClient
{
public:
    RawHttpClient(const std::string& host, int port);
    ~RawHttpClient();
    RawHttpClient(const RawHttpClient&) = delete;
    RawHttpClient& operator=(const RawHttpClient&) = delete;

    // Sends one request on the open connection (connecting first when needed)
    // and reads its reply. Adds Host and, with a body, Content-Length.
    RawHttpResponse request(const std::string& method, const std::string& target,
                            const std::vector<std::pair<std::string, std::string>>& headers = {},
                            const std::string& body = std::string());
    // Sends bytes as they are and reads one reply.
    RawHttpResponse raw(const std::string& bytes);
    // Sends bytes without reading anything.
    bool sendOnly(const std::string& bytes);
    // Reads one reply (after sendOnly); with acceptInterim a "100 Continue"
    // is returned as it is instead of being skipped.
    RawHttpResponse readReply(bool acceptInterim = false);
    // True when the server has closed this connection (checked without blocking).
    bool peerClosed();
    void disconnect();

    static std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields);
    static std::string escape(const std::string& text); // every byte but unreserved ones as %XX

private:
    bool ensureConnected();
    bool fill();
    bool readLine(std::string& line);

    std::string m_host;
    int m_port;
    int m_fd = -1;
    std::string m_buffer;
};
