/*
 * Keeps a bounded, mutex-guarded list of lines. add() drops the oldest line once capacity is
 * reached, and text() joins all lines in order.
 */
#include "RequestLog.h"

void RequestLog::add(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_lines.size() >= m_capacity)
        m_lines.erase(m_lines.begin());
    m_lines.push_back(line);
}

void RequestLog::clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_lines.clear();
}

std::string RequestLog::text() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::string text;
    for (const std::string& line : m_lines)
        text += line + "\n";
    return text;
}
