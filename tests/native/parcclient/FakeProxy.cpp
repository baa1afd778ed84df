#include "FakeProxy.h"

#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

FakeProxy::FakeProxy(bool requireCredentials, std::string replyBody)
    : m_requireCredentials(requireCredentials)
    , m_replyBody(std::move(replyBody))
    , m_listener(-1)
    , m_port(0)
    , m_stop(false)
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 is left in sin_port, so the kernel chooses a free port; getsockname below reads the
    // chosen one back into address.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listener, 8) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("fake proxy: cannot listen");
    m_port = ntohs(address.sin_port);
    // The thread starts last, so Run never sees a listener or port that is not yet set up.
    m_thread = std::thread([this] { Run(); });
}

FakeProxy::~FakeProxy()
{
    // Stop, then join, then close: Run may still be polling m_listener until the join returns.
    m_stop = true;
    m_thread.join();
    close(m_listener);
}

int FakeProxy::port() const
{
    return m_port;
}

std::vector<std::string> FakeProxy::heads()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_heads;
}

void FakeProxy::Run()
{
    while (!m_stop)
    {
        pollfd ready = {m_listener, POLLIN, 0};
        // The short timeout makes the loop recheck m_stop at least every 20 ms even when no client
        // connects.
        if (poll(&ready, 1, 20) <= 0)
            continue;
        int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0)
        {
            // Clients are served one after another; a second client waits in the listen backlog
            // until the first closes.
            Serve(client);
            close(client);
        }
    }
}

void FakeProxy::Serve(int client)
{
    std::string buffer;
    while (!m_stop)
    {
        size_t end;
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos)
        {
            pollfd ready = {client, POLLIN, 0};
            if (m_stop || poll(&ready, 1, 20) < 0)
                return;
            // POLLHUP counts too, so a closed peer reaches recv, which returns 0 and ends Serve.
            if (!(ready.revents & (POLLIN | POLLHUP)))
                continue;
            char piece[4096];
            ssize_t got = recv(client, piece, sizeof piece, 0);
            if (got <= 0)
                return;
            buffer.append(piece, static_cast<size_t>(got));
        }
        std::string head = buffer.substr(0, end);
        // Any bytes after the blank line are kept as the start of the next request head.
        buffer.erase(0, end + 4); // the requests here carry no bodies
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_heads.push_back(head);
        }
        std::string reply;
        if (head.compare(0, 8, "CONNECT ") == 0)
        {
            reply = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        }
        else if (m_requireCredentials && head.find("\r\nProxy-Authorization:") == std::string::npos)
        {
            reply = "HTTP/1.1 407 Proxy Authentication Required\r\n"
                    "Proxy-Authenticate: Basic realm=\"test\"\r\nContent-Length: 0\r\n\r\n";
        }
        else
        {
            reply =
                "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(m_replyBody.size()) +
                "\r\n\r\n" + m_replyBody;
        }
        if (send(client, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size()))
            return;
        // Only the 403 reply closes the connection; 407 and 200 keep it open for the next request.
        if (reply.find("Connection: close") != std::string::npos)
            return;
    }
}
