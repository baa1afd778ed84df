/*
 * Makes a unique folder under TMPDIR, or /tmp when that is unset or empty, and asks Wine for its
 * Windows path. Relative names below it may use either separator. Files are written and read
 * through the Unix path, with missing parent folders made first. The destructor walks the tree
 * contents-first and removes its entries.
 */
#include "CTempDir.h"

#include "TestFiles.h"

#include <windows.h>

#include <errno.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    // FTW_DEPTH visits contents first; FTW_PHYS never walks through a link.
    return remove(path) == 0 || errno == ENOENT ? 0 : -1;
}

std::string Joined(const std::string& base, std::string relative, char separator)
{
    for (char& c : relative)
        if (c == '/' || c == '\\')
            c = separator;
    // An empty relative part gives the folder itself, with no trailing separator.
    if (relative.empty())
        return base;
    return base + separator + relative;
}

bool MakeParents(const std::string& unixFile)
{
    // The search starts at 1 so a leading "/" makes no empty name. For "/tmp/parc-ab/x/y.txt" it
    // makes /tmp, /tmp/parc-ab and /tmp/parc-ab/x, and folders that already exist pass through
    // EEXIST.
    for (size_t pos = unixFile.find('/', 1); pos != std::string::npos; pos = unixFile.find('/', pos + 1))
    {
        std::string dir = unixFile.substr(0, pos);
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}
} // namespace

CTempDir::CTempDir(const char* prefix)
{
    const char* base = getenv("TMPDIR");
    if (!base || !*base)
        base = "/tmp";
    std::string pattern = std::string(base) + "/" + prefix + "-XXXXXX";
    // On failure both paths stay empty, so IsValid is false.
    if (!mkdtemp(&pattern[0]))
        return;
    m_unixPath = pattern;
    WCHAR* dos = wine_get_dos_file_name(m_unixPath.c_str());
    if (!dos)
        return;
    char ansi[MAX_PATH * 2];
    if (WideCharToMultiByte(CP_ACP, 0, dos, -1, ansi, sizeof ansi, NULL, NULL) > 0)
        m_winPath = ansi;
    HeapFree(GetProcessHeap(), 0, dos);
}

CTempDir::~CTempDir()
{
    if (!m_unixPath.empty())
        nftw(m_unixPath.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string CTempDir::Unix(const std::string& relative) const
{
    return Joined(m_unixPath, relative, '/');
}

std::string CTempDir::Win(const std::string& relative) const
{
    return Joined(m_winPath, relative, '\\');
}

bool CTempDir::WriteFile(const std::string& relative, const std::string& content) const
{
    std::string path = Unix(relative);
    return MakeParents(path) && WriteHostFile(path, content);
}

std::string CTempDir::ReadFile(const std::string& relative) const
{
    return ReadHostFile(Unix(relative));
}

bool CTempDir::Exists(const std::string& relative) const
{
    struct stat st;
    return lstat(Unix(relative).c_str(), &st) == 0;
}
