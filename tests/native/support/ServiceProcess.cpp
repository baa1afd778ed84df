/*
 * Runs one parcservice child for a test. The constructor makes a temporary folder, writes a config
 * file with the API key, partner, accounts and extra lines, spawns the binary on port 0 with its
 * stdout on a pipe, and reads the port it reports. control sends one request on a fresh connection
 * with Connection: close and throws unless the status is 200; seed, script, clear, connections and
 * requests are all built on it. The destructor stops the child and removes the folder.
 */
#include "ServiceProcess.h"

#include "RawHttpClient.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef PARCSERVICE_PATH
#error "PARCSERVICE_PATH must name the parcservice binary"
#endif

extern char** environ;

namespace
{
const int kStartTimeoutMs = 10000;

// Keeps empty pieces: "a\t\tb" gives {"a","","b"} and "" gives {""}, so a record with empty fields
// keeps its field count.
std::vector<std::string> splitKeepingEmpty(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;)
    {
        size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}
} // namespace

ServiceProcess::ServiceProcess(ServiceOptions options)
    : m_options(std::move(options))
{
    // mkdtemp rewrites the XXXXXX in place, so the array must be writable, and afterwards it holds
    // the created folder's name.
    char pattern[] = "/tmp/parcservice-test-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error(std::string("mkdtemp: ") + strerror(errno));
    m_tempDir = pattern;

    std::string configFile = m_tempDir + "/service.conf";
    {
        std::ofstream config(configFile, std::ios::binary);
        // Each account becomes one user= line with user, password, first name, last name and email
        // joined by colons.
        config << "apikey=" << m_options.apiKey << "\npartner=parcelane\n";
        for (const ServiceAccount& a : m_options.accounts)
            config << "user=" << a.user << ":" << a.password << ":" << a.firstName << ":" << a.lastName << ":"
                   << a.email << "\n";
        for (const std::string& line : m_options.extraConfig)
            config << line << "\n";
        if (!config)
        {
            std::filesystem::remove_all(m_tempDir);
            throw std::runtime_error("cannot write " + configFile);
        }
    }

    int out[2];
    // O_CLOEXEC keeps both pipe ends out of the child; only the copy that adddup2 makes on stdout
    // is inherited.
    if (pipe2(out, O_CLOEXEC) != 0)
    {
        std::filesystem::remove_all(m_tempDir);
        throw std::runtime_error(std::string("pipe: ") + strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::string binary = PARCSERVICE_PATH, root = m_tempDir + "/state";
    // Port 0 lets the service pick a free port; the TLS arguments are added only when a
    // certificate is set.
    std::vector<std::string> args = {binary, "--port", "0", "--root", root, "--config", configFile};
    if (!m_options.tlsCert.empty())
        args.insert(args.end(), {"--tls-cert", m_options.tlsCert, "--tls-key", m_options.tlsKey});
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    int spawned = posix_spawn(&m_pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end so that read reports end of file once the child closes
    // stdout or exits.
    close(out[1]);
    if (spawned != 0)
    {
        close(out[0]);
        m_pid = -1;
        std::filesystem::remove_all(m_tempDir);
        throw std::runtime_error("cannot start " + binary + ": " + strerror(spawned));
    }

    // The first line on stdout is "PORT <n>".
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    // Reads until a newline arrives, the pipe ends or the 10 s deadline passes; the time left is
    // recomputed on each pass, so the total wait stays bounded.
    while (line.find('\n') == std::string::npos)
    {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        pollfd p = {out[0], POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0)
            break;
        char piece[64];
        ssize_t n = read(out[0], piece, sizeof piece);
        if (n <= 0)
            break;
        line.append(piece, static_cast<size_t>(n));
    }
    close(out[0]);
    // A line without the "PORT " prefix leaves m_port at 0, and so does a non-number after it;
    // either way the child is stopped before the throw.
    if (line.compare(0, 5, "PORT ") == 0)
        m_port = atoi(line.c_str() + 5);
    if (m_port <= 0)
    {
        stop();
        std::filesystem::remove_all(m_tempDir);
        throw std::runtime_error("parcservice did not report its port (got \"" + line + "\")");
    }
}

ServiceProcess::~ServiceProcess()
{
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(m_tempDir, ignored);
}

void ServiceProcess::stop()
{
    // m_pid is -1 after a failed spawn or an earlier stop, so repeated calls do nothing.
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    int status = 0;
    // Polls every 10 ms for up to 5000 ms of sleeps, then sends SIGKILL and waits blocking, so the
    // child is reaped before stop returns.
    for (int waited = 0; waited < 5000; waited += 10)
    {
        if (waitpid(m_pid, &status, WNOHANG) == m_pid)
        {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}

int ServiceProcess::port() const
{
    return m_port;
}
std::string ServiceProcess::host() const
{
    return "127.0.0.1";
}
std::string ServiceProcess::baseUrl() const
{
    return (m_options.tlsCert.empty() ? "http://127.0.0.1:" : "https://127.0.0.1:") + std::to_string(m_port);
}
const ServiceOptions& ServiceProcess::options() const
{
    return m_options;
}

std::string ServiceProcess::storagePath(const std::string& user, const std::string& path) const
{
    // For user "u1" and path "/docs/a.txt" this gives <tempDir>/state/storage/u1/docs/a.txt; one
    // leading slash is dropped, and an empty path names the user's folder.
    std::string result = m_tempDir + "/state/storage/" + user;
    std::string rest = path;
    if (!rest.empty() && rest[0] == '/')
        rest.erase(0, 1);
    if (!rest.empty())
        result += "/" + rest;
    return result;
}

std::string ServiceProcess::control(const std::string& method, const std::string& route, const std::string& body)
{
    // A new client for each call keeps control traffic off any connection a test is driving.
    RawHttpClient client(host(), m_port);
    RawHttpResponse response = client.request(method, route, {{"Connection", "close"}}, body);
    if (response.status != 200)
        throw std::runtime_error(method + " " + route + " failed with status " + std::to_string(response.status) +
                                 ": " + response.body);
    return response.body;
}

void ServiceProcess::seed(const std::string& configLines)
{
    control("POST", "/_control/seed", configLines);
}

void ServiceProcess::script(const ScriptRule& rule)
{
    control("POST", "/_control/script",
            RawHttpClient::formEncode({{"method", rule.method},
                                       {"route", rule.route},
                                       {"action", rule.action},
                                       {"status", std::to_string(rule.status)},
                                       {"body", rule.body},
                                       {"ms", std::to_string(rule.ms)},
                                       {"times", std::to_string(rule.times)},
                                       {"bytes", std::to_string(rule.bytes)}}));
}

void ServiceProcess::clear()
{
    control("POST", "/_control/clear", std::string());
}

long long ServiceProcess::connections()
{
    return std::stoll(control("GET", "/_control/connections", std::string()));
}

std::vector<RecordedRequest> ServiceProcess::requests()
{
    std::vector<RecordedRequest> result;
    // Each non-empty line is one request with six tab-separated fields: method, path, query,
    // content length, body and scripted action; any other count throws.
    for (const std::string& line : splitKeepingEmpty(control("GET", "/_control/requests", std::string()), '\n'))
    {
        if (line.empty())
            continue;
        std::vector<std::string> fields = splitKeepingEmpty(line, '\t');
        if (fields.size() != 6)
            throw std::runtime_error("malformed request log line: " + line);
        RecordedRequest request;
        request.method = fields[0];
        request.path = fields[1];
        request.query = fields[2];
        request.contentLength = std::stoll(fields[3]);
        request.body = fields[4];
        request.scripted = fields[5];
        result.push_back(request);
    }
    return result;
}
