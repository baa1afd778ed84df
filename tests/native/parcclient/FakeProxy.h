#ifndef PARCCLIENT_TESTS_FAKEPROXY_H
#define PARCCLIENT_TESTS_FAKEPROXY_H

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A stand-in HTTP proxy on 127.0.0.1 that records the head of every request.
// It asks for basic credentials (407) while a request carries none, when told
// to; refuses CONNECT; and answers everything else with a fixed XML body.
class FakeProxy
{
public:
    FakeProxy(bool requireCredentials, std::string replyBody);
    ~FakeProxy();
    FakeProxy(const FakeProxy&) = delete;
    FakeProxy& operator=(const FakeProxy&) = delete;

    int port() const;
    std::vector<std::string> heads();

private:
    void Run();
    void Serve(int client);

    bool m_requireCredentials;
    std::string m_replyBody;
    int m_listener;
    int m_port;
    std::atomic<bool> m_stop;
    std::mutex m_lock;
    std::vector<std::string> m_heads;
    std::thread m_thread;
};

#endif
