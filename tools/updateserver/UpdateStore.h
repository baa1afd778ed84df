#pragma once
#include "RequestLog.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

// A scripted fault for one path; see UpdateHandlers for the actions.
struct FaultRule
{
    std::string action;
    int status = 500;
    int ms = 0;
    std::string location;
    int times = -1; // -1: always
};

// What the update server serves: files by their exact request path, the
// faults scripted for paths, and the log of the client requests. Shared by
// the connection threads.
class UpdateStore
{
public:
    void putFile(const std::string& path, const std::string& content);
    void removeFile(const std::string& path);
    bool getFile(const std::string& path, std::string& content) const;

    void addFault(const std::string& path, const FaultRule& rule);
    // The first live rule for the path, with its use counted.
    bool takeFault(const std::string& path, FaultRule& rule);

    // One line per request: method, raw path, raw query, user agent (tabs between).
    void record(const std::string& method, const std::string& path, const std::string& query,
                const std::string& userAgent);
    std::string log() const;

    // Forgets files, faults and the log.
    void clear();

private:
    mutable std::mutex m_lock;
    std::map<std::string, std::string> m_files;
    std::map<std::string, std::vector<FaultRule>> m_faults;
    RequestLog m_log{10000};
};
