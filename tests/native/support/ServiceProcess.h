#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

struct ServiceAccount
{
    std::string user, password, firstName, lastName, email;
};

struct ServiceOptions
{
    std::string apiKey = "test-api-key";
    std::vector<ServiceAccount> accounts = {{"alice", "secret", "Alice", "Able", "alice@example.test"},
                                            {"bob", "hunter2", "Bob", "Baker", "bob@example.test"}};
    std::vector<std::string> extraConfig; // raw config lines (file=, folder=, share=)
    // Both set: the service speaks HTTPS with this certificate and key, the
    // control routes too, which this fixture reaches in plain HTTP only.
    std::string tlsCert, tlsKey;
};

struct ScriptRule
{
    std::string method; // empty: any method
    std::string route;  // path prefix
    std::string action = "reply";
    int status = 200;
    std::string body;
    int ms = 0;
    int times = -1;
    int bytes = 0; // "cut": the body bytes the handler reads before the connection is dropped
};

struct RecordedRequest
{
    std::string method, path, query, body;
    long long contentLength = 0;
    std::string scripted; // the action of the scripted rule the request met, "" when none
};

// One running parcservice for a test: a temporary state folder, the process
// started on a free port, stopped and cleaned up by the destructor. Failures
// to start or to reach the control routes throw std::runtime_error.
class ServiceProcess
{
public:
    explicit ServiceProcess(ServiceOptions options = ServiceOptions()); // temp root, starts, waits for PORT
    ~ServiceProcess();                                                  // stops, removes temp root
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    int port() const;
    std::string host() const;    // "127.0.0.1"
    std::string baseUrl() const; // "http://127.0.0.1:<port>", "https://..." over TLS
    const ServiceOptions& options() const;
    std::string storagePath(const std::string& user, const std::string& path) const; // on-disk file of a stored item
    void seed(const std::string& configLines);                                       // POST /_control/seed
    void script(const ScriptRule& rule);
    void clear();
    std::vector<RecordedRequest> requests();
    // Connections the service has accepted so far, the fixture's own control connections included.
    long long connections();

private:
    std::string control(const std::string& method, const std::string& route, const std::string& body);
    void stop();

    ServiceOptions m_options;
    std::string m_tempDir;
    pid_t m_pid = -1;
    int m_port = 0;
};
