/*
 * Holds the rules that tests register and the log of client requests. take() returns the first
 * matching live rule in insertion order and counts down its remaining uses. record() writes one
 * tab-separated line per request into a bounded RequestLog. m_lock guards the rules, and the log
 * is locked by RequestLog itself.
 */
#include "ScriptBook.h"

#include "TextCodec.h"

namespace
{
// Keeps each log record on one line with its tab separators intact.
std::string oneLine(const std::string& text)
{
    // The predicate accepts only printable ASCII above space. Space, tab and newline are not
    // accepted, so an encoded field cannot break the tab-separated record.
    return TextCodec::percentEncode(text, [](unsigned char c) { return c > 0x20 && c < 0x7f; });
}
} // namespace

bool ScriptBook::isAction(const std::string& action)
{
    return action == "reply" || action == "delay" || action == "trickle" || action == "drop" || action == "malformed" ||
           action == "cut" || action == "endless" || action == "remove";
}

void ScriptBook::add(const ScriptRule& rule)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_rules.push_back(rule);
}

void ScriptBook::clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_rules.clear();
    m_log.clear();
}

bool ScriptBook::take(const std::string& method, const std::string& rawPath, ScriptRule& out)
{
    // For "/parcelane/authz/list" the second "/" is at index 10, giving afterRoot "/authz/list". A
    // path with no second "/" leaves afterRoot empty.
    size_t second = rawPath.find('/', 1);
    std::string afterRoot = second == std::string::npos ? std::string() : rawPath.substr(second);
    std::lock_guard<std::mutex> lock(m_lock);
    for (ScriptRule& rule : m_rules)
    {
        // A rule with times 0 is used up but stays in the list until clear().
        if (rule.times == 0)
            continue;
        if (!rule.method.empty() && rule.method != method)
            continue;
        if (!TextCodec::startsWith(rawPath, rule.route) && !TextCodec::startsWith(afterRoot, rule.route))
            continue;
        // Only positive counts go down, so a rule with times -1 matches every time.
        if (rule.times > 0)
            --rule.times;
        // The copy is taken under the lock, so it carries the count as it stands after this use.
        out = rule;
        return true;
    }
    return false;
}

void ScriptBook::record(const std::string& method, const std::string& rawPath, const std::string& rawQuery,
                        long long contentLength, const std::string& formBody, const std::string& scripted)
{
    std::string line = oneLine(method) + "\t" + oneLine(rawPath) + "\t" + oneLine(rawQuery) + "\t" +
                       std::to_string(contentLength) + "\t" + oneLine(formBody) + "\t" + oneLine(scripted);
    m_log.add(line);
}

std::string ScriptBook::log() const
{
    return m_log.text();
}
