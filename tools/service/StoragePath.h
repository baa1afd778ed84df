#pragma once
#include <string>
#include <vector>

// A checked path inside one user's storage: components without "/", never
// empty, "." or "..", and free of control characters. The root has none.
class StoragePath
{
public:
    StoragePath() = default;

    // Parses a decoded server path. One leading "/" is accepted (the client
    // sends "/a/b" for folders it names from its cache root); "" and "/" are
    // the root. False for anything that could leave the user's storage.
    static bool parse(const std::string& text, StoragePath& out);
    static bool isValidName(const std::string& name);

    bool isRoot() const { return m_parts.empty(); }
    const std::vector<std::string>& parts() const { return m_parts; }
    std::string str() const;  // "a/b", "" for the root
    std::string name() const; // last component, "" for the root
    StoragePath parent() const;
    StoragePath child(const std::string& name) const;
    // True when this path is the other one or lies below it.
    bool isInside(const StoragePath& ancestor) const;
    // This path with the prefix "from" replaced by "to" (caller checks isInside).
    StoragePath rebase(const StoragePath& from, const StoragePath& to) const;
    bool operator==(const StoragePath& other) const { return m_parts == other.m_parts; }
    bool operator<(const StoragePath& other) const { return m_parts < other.m_parts; }

private:
    std::vector<std::string> m_parts;
};
