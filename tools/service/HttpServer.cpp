/*
 * Runs a loopback TCP listener. The accept loop in run() polls the listening socket together with
 * the read end of a self-pipe, and stop() sets m_stopping and writes one byte to that pipe, so a
 * blocked poll wakes up from any thread. Each accepted socket is entered in m_clients under m_lock
 * and served on a detached thread, which loops over requests until the client, the handler or the
 * stop flag ends it. On the way out, run() shuts down every registered socket and waits on m_idle,
 * for at most five seconds, until the threads have erased themselves. listen() must succeed before
 * run().
 */
#include "HttpServer.h"

#include "TlsContext.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

HttpServer::HttpServer(Handler handler)
    : m_handler(std::move(handler))
{
}

HttpServer::~HttpServer()
{
    if (m_listenFd >= 0)
        close(m_listenFd);
    if (m_wake[0] >= 0)
        close(m_wake[0]);
    if (m_wake[1] >= 0)
        close(m_wake[1]);
}

bool HttpServer::listen(int port, std::string& error)
{
    // The pipe is made first, so stop() has a descriptor to write to even if the socket setup
    // below fails.
    if (pipe2(m_wake, O_CLOEXEC) != 0)
    {
        error = std::string("pipe: ") + strerror(errno);
        return false;
    }
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
    {
        error = std::string("socket: ") + strerror(errno);
        return false;
    }
    int one = 1;
    // SO_REUSEADDR lets a restarted server bind the same port while old connections are still in
    // TIME_WAIT.
    setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listenFd, 128) != 0)
    {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + strerror(errno);
        return false;
    }
    socklen_t length = sizeof address;
    // A port of 0 asks the kernel for a free port, and getsockname reads back the port actually
    // bound so that port() can report it.
    getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    return true;
}

void HttpServer::run()
{
    while (!m_stopping)
    {
        struct pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        // Any event on the wake pipe ends the loop, including a hang-up. The byte itself is never
        // read.
        if (fds[1].revents)
            break;
        if (!(fds[0].revents & POLLIN))
            continue;
        int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++m_accepted;
        int one = 1;
        // TCP_NODELAY sends small replies at once instead of holding them back for coalescing.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // The socket is registered before its thread starts, so a shutdown sweep in run()
            // cannot miss it.
            m_clients.insert(fd);
        }
        std::thread(&HttpServer::serveConnection, this, fd).detach();
    }
    m_stopping = true;
    close(m_listenFd);
    m_listenFd = -1;
    // The lock is held while the sockets are shut down. wait_for releases it while waiting, so
    // serving threads can erase their descriptor and notify.
    std::unique_lock<std::mutex> lock(m_lock);
    for (int fd : m_clients)
        shutdown(fd, SHUT_RDWR);
    m_idle.wait_for(lock, std::chrono::seconds(5), [this] { return m_clients.empty(); });
}

void HttpServer::stop()
{
    m_stopping = true;
    char byte = 1;
    ssize_t ignored = write(m_wake[1], &byte, 1);
    (void)ignored;
}

void HttpServer::serveConnection(int fd)
{
    // With TLS configured, a failed handshake gives a null ssl. The request loop is then skipped,
    // but the socket is still deregistered and closed below.
    SSL* ssl = m_tls ? m_tls->accept(fd) : nullptr;
    if (!m_tls || ssl)
    {
        HttpConnection connection(fd, ssl);
        for (;;)
        {
            HttpRequest request;
            HttpConnection::ReadStatus status = connection.readRequest(request);
            if (status == HttpConnection::ReadStatus::Closed)
                break;
            // A head that cannot be parsed gets a 400 marked close, and the connection ends after
            // it.
            if (status == HttpConnection::ReadStatus::Bad)
            {
                HttpReply reply(400, "text/plain", "Bad request\n");
                reply.close = true;
                connection.send(reply);
                connection.lingerClose();
                break;
            }
            // The connection ends when the handler returns false. It also ends when a stop was
            // requested while this request was served.
            if (!m_handler(connection, request) || m_stopping)
                break;
        }
    }
    // Erase and close happen under m_lock. Because run() walks m_clients under the same lock, it
    // never calls shutdown on a descriptor number this thread has already closed.
    std::lock_guard<std::mutex> lock(m_lock);
    m_clients.erase(fd);
    close(fd);
    m_idle.notify_all();
}
