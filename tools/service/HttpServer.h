#pragma once
#include "HttpConnection.h"
#include "HttpRequest.h"

class TlsContext;

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>

// Listens on 127.0.0.1 and serves each connection on its own thread, request
// after request (keep-alive). The handler answers one request and returns
// whether the connection stays open. With a TLS context every connection
// starts with the TLS handshake; without one it is plain HTTP.
class HttpServer
{
public:
    using Handler = std::function<bool(HttpConnection&, HttpRequest&)>;

    explicit HttpServer(Handler handler);
    ~HttpServer();

    // Before run(); the context must outlive the server.
    void useTls(const TlsContext* tls) { m_tls = tls; }
    bool listen(int port, std::string& error);
    int port() const { return m_port; }
    long long acceptedConnections() const { return m_accepted; }
    // Accepts until stop(); then ends the open connections and returns.
    void run();
    void stop(); // safe from any thread

private:
    void serveConnection(int fd);

    Handler m_handler;
    const TlsContext* m_tls = nullptr;
    int m_listenFd = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<long long> m_accepted{0};
    std::mutex m_lock;
    std::condition_variable m_idle;
    std::set<int> m_clients;
};
