// A drive letter of the test's own, mapped to a host folder for as long as
// the object lives, so that a drive root can be the updater's working folder.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <string>

class TempDrive
{
public:
    TempDrive(char letter, const std::string& unixTarget)
    {
        const char* prefix = getenv("WINEPREFIX");
        if (prefix == NULL)
            return;
        m_link = std::string(prefix) + "/dosdevices/" + letter + ":";
        unlink(m_link.c_str());
        if (symlink(unixTarget.c_str(), m_link.c_str()) != 0)
            m_link.clear();
        m_root = std::string(1, letter) + ":\\";
    }
    ~TempDrive()
    {
        if (!m_link.empty())
            unlink(m_link.c_str());
    }

    bool IsValid() const { return !m_link.empty(); }
    // "X:\"
    const std::string& Root() const { return m_root; }

private:
    TempDrive(const TempDrive&) = delete;
    TempDrive& operator=(const TempDrive&) = delete;

    std::string m_link;
    std::string m_root;
};
