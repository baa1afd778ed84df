/*
 * Holds the served files, the scripted fault rules and the request log for all connection threads,
 * with the maps guarded by m_lock. takeFault finds and spends a rule in one locked step, so two
 * concurrent requests cannot both use a rule's last remaining use.
 */
#include "UpdateStore.h"

#include "TextCodec.h"

namespace
{
// Keeps a log field on one line and free of tabs; "%" is escaped too, so
// the field reads back as it came.
std::string oneField(const std::string& text)
{
    // Bytes outside printable ASCII, and % itself, are percent-encoded, so a tab or newline in a
    // user agent cannot split a log line.
    return TextCodec::percentEncode(text, [](unsigned char c) { return c >= 0x20 && c < 0x7f && c != '%'; });
}
} // namespace

void UpdateStore::putFile(const std::string& path, const std::string& content)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Replaces any earlier content stored at the same path.
    m_files[path] = content;
}

void UpdateStore::removeFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_files.erase(path);
}

bool UpdateStore::getFile(const std::string& path, std::string& content) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto found = m_files.find(path);
    if (found == m_files.end())
        return false;
    content = found->second;
    return true;
}

void UpdateStore::addFault(const std::string& path, const FaultRule& rule)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_faults[path].push_back(rule);
}

// Rules are tried in the order they were added. Spent ones (times 0) are skipped but kept. A rule
// with times 2 fires twice, after which the next rule, or none, applies; negative times never
// count down.
bool UpdateStore::takeFault(const std::string& path, FaultRule& rule)
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto found = m_faults.find(path);
    if (found == m_faults.end())
        return false;
    for (FaultRule& candidate : found->second)
    {
        if (candidate.times == 0)
            continue;
        if (candidate.times > 0)
            --candidate.times;
        // The copy carries the already decremented count.
        rule = candidate;
        return true;
    }
    return false;
}

void UpdateStore::record(const std::string& method, const std::string& path, const std::string& query,
                         const std::string& userAgent)
{
    std::string line = oneField(method) + "\t" + oneField(path) + "\t" + oneField(query) + "\t" + oneField(userAgent);
    m_log.add(line);
}

std::string UpdateStore::log() const
{
    return m_log.text();
}

void UpdateStore::clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_files.clear();
    m_faults.clear();
    m_log.clear();
}
