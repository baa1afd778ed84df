#pragma once
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

// The requests a server saw, one line each, for the tests to read back; past
// its capacity the oldest line goes. Shared by the connection threads.
class RequestLog
{
public:
    explicit RequestLog(size_t capacity)
        : m_capacity(capacity)
    {
    }

    void add(const std::string& line);
    void clear();
    // Every line, each ended by "\n".
    std::string text() const;

private:
    const size_t m_capacity;
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};
