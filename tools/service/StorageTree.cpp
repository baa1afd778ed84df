/*
 * Maps a user name and checked path onto a real path m_dir/user/a/b, and carries out each storage
 * operation with the matching filesystem call, reporting success as a bool. infoOf classifies
 * items for info, list and totals: only folders and regular files are reported, and a symlink is
 * not followed, so it yields kind None. writeFile stages content in the caller's temp folder and
 * renames it into place.
 */
#include "StorageTree.h"

#include "TextCodec.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

StorageTree::StorageTree(const std::string& storageDir)
    : m_dir(storageDir)
{
}

std::string StorageTree::fsPath(const std::string& user, const StoragePath& path) const
{
    std::string result = m_dir + "/" + user;
    for (const std::string& part : path.parts())
        result += "/" + part;
    return result;
}

bool StorageTree::ensureUser(const std::string& user) const
{
    std::error_code error;
    fs::create_directories(m_dir + "/" + user, error);
    return !error;
}

ItemInfo StorageTree::infoOf(const std::string& path)
{
    ItemInfo info;
    struct statx sx
    {
    };
    // AT_SYMLINK_NOFOLLOW makes a symlink report its own type, which falls through to the None
    // return below.
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &sx) !=
        0)
        return info;
    if (S_ISDIR(sx.stx_mode))
        info.kind = ItemKind::Folder;
    else if (S_ISREG(sx.stx_mode))
        info.kind = ItemKind::File;
    else
        return info; // nothing else is ever stored, and nothing else is served
    // Folders report size zero.
    info.size = info.kind == ItemKind::File ? static_cast<long long>(sx.stx_size) : 0;
    info.modified = static_cast<time_t>(sx.stx_mtime.tv_sec);
    // When the filesystem gives no birth time, creation falls back to the modification time.
    info.created = (sx.stx_mask & STATX_BTIME) ? static_cast<time_t>(sx.stx_btime.tv_sec) : info.modified;
    return info;
}

ItemInfo StorageTree::info(const std::string& user, const StoragePath& path) const
{
    return infoOf(fsPath(user, path));
}

bool StorageTree::list(const std::string& user, const StoragePath& folder,
                       std::vector<std::pair<std::string, ItemInfo>>& items) const
{
    items.clear();
    std::error_code error;
    fs::directory_iterator it(fsPath(user, folder), error);
    if (error)
        return false;
    for (const fs::directory_entry& entry : it)
    {
        std::string name = entry.path().filename().string();
        // Names that StoragePath would refuse, such as ones with control characters, are skipped,
        // so every listed name can be parsed back.
        if (!StoragePath::isValidName(name))
            continue;
        ItemInfo info = infoOf(entry.path().string());
        if (info.kind != ItemKind::None)
            items.emplace_back(name, info);
    }
    // Folders sort before files, then by byte order of the name, e.g. folder "b" before file
    // "a.txt".
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        bool aFolder = a.second.kind == ItemKind::Folder, bFolder = b.second.kind == ItemKind::Folder;
        if (aFolder != bFolder)
            return aFolder;
        return a.first < b.first;
    });
    return true;
}

bool StorageTree::makeFolder(const std::string& user, const StoragePath& path) const
{
    // mkdir fails when the item exists or its parent is missing.
    return mkdir(fsPath(user, path).c_str(), 0755) == 0;
}

bool StorageTree::makeFolders(const std::string& user, const StoragePath& path) const
{
    std::error_code error;
    fs::create_directories(fsPath(user, path), error);
    // create_directories reports no error when the path already exists, so the kind check catches
    // a file sitting at that path.
    return !error && info(user, path).kind == ItemKind::Folder;
}

bool StorageTree::remove(const std::string& user, const StoragePath& path) const
{
    // Refusing the root keeps a user's own folder from being deleted.
    if (path.isRoot())
        return false;
    std::error_code error;
    fs::remove_all(fsPath(user, path), error);
    return !error;
}

bool StorageTree::move(const std::string& user, const StoragePath& from, const StoragePath& to) const
{
    // rename replaces an existing target file, and needs both paths on one filesystem.
    return rename(fsPath(user, from).c_str(), fsPath(user, to).c_str()) == 0;
}

bool StorageTree::setModified(const std::string& user, const StoragePath& path, time_t when) const
{
    // UTIME_OMIT leaves the access time alone; the modification time becomes when with zero
    // nanoseconds.
    struct timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
    return utimensat(AT_FDCWD, fsPath(user, path).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool StorageTree::writeFile(const std::string& user, const StoragePath& path, const std::string& content,
                            const std::string& tempDir) const
{
    std::string temp = tempDir + "/" + TextCodec::randomHex(8) + ".part";
    // O_EXCL makes a clash with another temp name fail instead of sharing the file.
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < content.size())
    {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        // Interrupted writes retry; a zero or failed write stops the loop, and the done check
        // below turns a short write into failure.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    bool ok = close(fd) == 0 && done == content.size();
    if (ok)
        ok = rename(temp.c_str(), fsPath(user, path).c_str()) == 0;
    if (!ok)
        unlink(temp.c_str());
    return ok;
}

Totals StorageTree::totals(const std::string& user) const
{
    Totals totals;
    std::error_code error;
    // The starting folder itself is not counted, and the first iteration error ends the walk with
    // partial totals.
    fs::recursive_directory_iterator it(m_dir + "/" + user, error), end;
    for (; !error && it != end; it.increment(error))
    {
        ItemInfo info = infoOf(it->path().string());
        if (info.kind == ItemKind::Folder)
            ++totals.folders;
        if (info.kind == ItemKind::File)
        {
            ++totals.files;
            totals.bytes += info.size;
        }
    }
    return totals;
}
