/*
 * Parsing splits the text on "/" and checks every component with isValidName, clearing the result
 * on any bad one; the other members copy and compare the component list.
 */
#include "StoragePath.h"

#include "TextCodec.h"

bool StoragePath::parse(const std::string& text, StoragePath& out)
{
    out.m_parts.clear();
    std::string rest = text;
    if (!rest.empty() && rest[0] == '/')
        rest.erase(0, 1);
    // Both "" and "/" end here as the root.
    if (rest.empty())
        return true;
    // split keeps empty pieces, so "a//b" or "a/" fail on the empty component.
    for (const std::string& part : TextCodec::split(rest, '/'))
    {
        if (!isValidName(part))
        {
            out.m_parts.clear();
            return false;
        }
        out.m_parts.push_back(part);
    }
    return true;
}

bool StoragePath::isValidName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           !TextCodec::hasControlChars(name);
}

std::string StoragePath::str() const
{
    std::string text;
    for (const std::string& part : m_parts)
    {
        if (!text.empty())
            text += '/';
        text += part;
    }
    return text;
}

std::string StoragePath::name() const
{
    return m_parts.empty() ? std::string() : m_parts.back();
}

StoragePath StoragePath::parent() const
{
    StoragePath result = *this;
    if (!result.m_parts.empty())
        result.m_parts.pop_back();
    return result;
}

StoragePath StoragePath::child(const std::string& name) const
{
    StoragePath result = *this;
    result.m_parts.push_back(name);
    return result;
}

bool StoragePath::isInside(const StoragePath& ancestor) const
{
    if (ancestor.m_parts.size() > m_parts.size())
        return false;
    // Compares the ancestor's components as a prefix, so the root is an ancestor of every path.
    for (size_t i = 0; i < ancestor.m_parts.size(); ++i)
        if (ancestor.m_parts[i] != m_parts[i])
            return false;
    return true;
}

StoragePath StoragePath::rebase(const StoragePath& from, const StoragePath& to) const
{
    StoragePath result = to;
    // Keeps the components past from's length, e.g. a/b/c rebased from a to x/y gives x/y/b/c.
    for (size_t i = from.m_parts.size(); i < m_parts.size(); ++i)
        result.m_parts.push_back(m_parts[i]);
    return result;
}
