/*
 * Reads, writes, removes and gathers files on the host with stdio and POSIX directory calls, by
 * host path. CollectHostFiles starts CollectBelow at the folder with an empty relative path;
 * CollectBelow recurses into each subfolder and reads every other entry whole through
 * ReadHostFile, keyed by its path below the folder. RemoveHostTree removes depth first, so each
 * folder is already empty when rmdir is called on it. Failures are not reported: a folder that
 * cannot be opened adds nothing, and a file that cannot be read is stored as empty.
 */
#include "TestFiles.h"

#include <dirent.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Keys are joined with "/" onto relative, which is "" at the top, so a file directly in base is
// keyed "b.txt" and one a folder down is keyed "a/b.txt".
void CollectBelow(const std::string& base, const std::string& relative, std::map<std::string, std::string>& files)
{
    std::string folder = relative.empty() ? base : base + "/" + relative;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (struct dirent* entry = readdir(dir))
    {
        std::string name = entry->d_name;
        // Skipping "." and ".." keeps the walk from reopening the same folder or climbing above
        // base without end.
        if (name == "." || name == "..")
            continue;
        std::string child = relative.empty() ? name : relative + "/" + name;
        struct stat st;
        // lstat does not follow a symbolic link, so a link to a folder is not S_ISDIR and is never
        // walked into; it is stored as a file entry instead.
        if (lstat((base + "/" + child).c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            CollectBelow(base, child, files);
        else
            files[child] = ReadHostFile(base + "/" + child);
    }
    closedir(dir);
}
} // namespace

std::string ReadHostFile(const std::string& path)
{
    std::string text;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return text;
    // Reads in 64 KiB chunks until fread returns 0, at end of file or on an error; after an error
    // mid-file the text holds only what was read so far.
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    fclose(f);
    return text;
}

bool WriteHostFile(const std::string& path, const std::string& content)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // Success needs every byte accepted by fwrite and a successful fclose, because buffered bytes
    // may only fail when they are flushed at close; fclose runs in both cases, so the handle is
    // always closed.
    bool ok = fwrite(content.data(), 1, content.size(), f) == content.size();
    return fclose(f) == 0 && ok;
}

void RemoveHostTree(const std::string& path)
{
    DIR* dir = opendir(path.c_str());
    // opendir fails for a plain file, which is then unlinked; for a path that does not exist,
    // unlink also fails and nothing happens.
    if (!dir)
    {
        unlink(path.c_str());
        return;
    }
    while (struct dirent* entry = readdir(dir))
    {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            RemoveHostTree(path + "/" + name);
    }
    closedir(dir);
    // rmdir succeeds only when every child went; if one could not be removed, the folder stays and
    // no error is returned.
    rmdir(path.c_str());
}

std::map<std::string, std::string> CollectHostFiles(const std::string& folder)
{
    std::map<std::string, std::string> files;
    CollectBelow(folder, "", files);
    return files;
}
