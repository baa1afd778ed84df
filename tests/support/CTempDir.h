// A temporary folder for one test: made under the host's temp folder and
// removed with everything in it when the object goes. Code under test sees it
// by its Windows path (Z:\tmp\parc-XXXXXX), the test may also use the Unix path.
#pragma once

#include <string>

class CTempDir
{
public:
    explicit CTempDir(const char* prefix = "parc");
    ~CTempDir();

    bool IsValid() const { return !m_unixPath.empty() && !m_winPath.empty(); }
    const std::string& UnixPath() const { return m_unixPath; }
    const std::string& WinPath() const { return m_winPath; }

    // A path below the folder; "/" and "\" both separate in the relative part.
    std::string Unix(const std::string& relative) const;
    std::string Win(const std::string& relative) const;

    // Writes a file (making its folders) below the folder; true on success.
    bool WriteFile(const std::string& relative, const std::string& content) const;
    // The whole content of a file below the folder; "" when it cannot be read.
    std::string ReadFile(const std::string& relative) const;
    bool Exists(const std::string& relative) const;

private:
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    std::string m_unixPath;
    std::string m_winPath;
};
