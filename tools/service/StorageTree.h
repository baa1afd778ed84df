#pragma once
#include "StoragePath.h"

#include <ctime>
#include <string>
#include <utility>
#include <vector>

enum class ItemKind
{
    None,
    File,
    Folder
};

struct ItemInfo
{
    ItemKind kind = ItemKind::None;
    long long size = 0;
    time_t modified = 0;
    time_t created = 0;
};

struct Totals
{
    long long bytes = 0;
    int folders = 0;
    int files = 0;
};

// The users' files and folders as real files under <root>/storage/<user>.
// Paths come in checked (StoragePath), so nothing here can leave a user's folder.
class StorageTree
{
public:
    explicit StorageTree(const std::string& storageDir);

    std::string fsPath(const std::string& user, const StoragePath& path) const;
    bool ensureUser(const std::string& user) const;
    ItemInfo info(const std::string& user, const StoragePath& path) const;
    // Folders first, then files, each by name.
    bool list(const std::string& user, const StoragePath& folder,
              std::vector<std::pair<std::string, ItemInfo>>& items) const;
    bool makeFolder(const std::string& user, const StoragePath& path) const;
    bool makeFolders(const std::string& user, const StoragePath& path) const; // with parents
    bool remove(const std::string& user, const StoragePath& path) const;      // recursive
    bool move(const std::string& user, const StoragePath& from, const StoragePath& to) const;
    // The item's modification time, seconds since 1970 (UTC).
    bool setModified(const std::string& user, const StoragePath& path, time_t when) const;
    bool writeFile(const std::string& user, const StoragePath& path, const std::string& content,
                   const std::string& tempDir) const;
    Totals totals(const std::string& user) const;

    static ItemInfo infoOf(const std::string& fsPath);

private:
    std::string m_dir;
};
