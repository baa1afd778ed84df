/*
 * Keeps the service's settings, users, sessions, shares and publications in memory behind one
 * recursive mutex, and mirrors each change into tab-separated tables under meta, while the users'
 * items live in a StorageTree under storage. open comes first: it prepares the folders, empties
 * tmp and reads the tables back through load. apply then layers configuration values, users and
 * seed items on top. Every mutating member rewrites the whole table it touched through saveTable,
 * which writes a ".new" file and renames it over the old one. forgetUnder and moveUnder keep share
 * and publication paths in step with items deleted or moved in storage.
 */
#include "ServiceState.h"

#include "TextCodec.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using Lock = std::lock_guard<std::recursive_mutex>;

// The three folders are derived from root here but created only by open; the storage tree just
// keeps its folder path.
ServiceState::ServiceState(const std::string& root)
    : m_root(root)
    , m_metaDir(root + "/meta")
    , m_tempDir(root + "/tmp")
    , m_storage(root + "/storage")
{
}

bool ServiceState::open(std::string& error)
{
    Lock lock(m_mutex);
    std::error_code ec;
    // Each step runs only while ec is still clear, so later steps are skipped and the message
    // reports the first failure.
    fs::create_directories(m_root + "/storage", ec);
    if (!ec)
        fs::create_directories(m_metaDir, ec);
    if (!ec)
        fs::remove_all(m_tempDir, ec);
    if (!ec)
        fs::create_directories(m_tempDir, ec);
    if (ec)
    {
        error = "cannot prepare state folder " + m_root + ": " + ec.message();
        return false;
    }
    // load reads the meta tables while this lock is held; it takes no lock of its own.
    load();
    return true;
}

bool ServiceState::apply(const ServiceConfig& config, bool replaceFiles, std::string& error)
{
    Lock lock(m_mutex);
    // Only settings present in config overwrite; absent ones keep the loaded value or the member
    // default.
    if (config.apiKey)
        m_apiKey = *config.apiKey;
    if (config.partner)
        m_partner = *config.partner;
    if (config.context)
        m_context = *config.context;
    if (config.storageQuota)
        m_storageQuota = *config.storageQuota;
    if (config.bandwidthQuota)
        m_bandwidthQuota = *config.bandwidthQuota;
    if (!config.users.empty())
    {
        for (const ConfigUser& user : config.users)
        {
            // operator[] inserts an empty record for a new name, so an empty name marks a user
            // first seen now, and only then is created stamped; a user already loaded keeps its
            // creation time and used bandwidth.
            UserRecord& record = m_users[user.name];
            if (record.name.empty())
                record.created = time(nullptr);
            record.name = user.name;
            // The digest is recomputed from the config password on every apply, so a changed
            // password takes effect at the next apply.
            record.digest = TextCodec::md5Hex(user.password);
            record.firstName = user.firstName;
            record.lastName = user.lastName;
            record.email = user.email;
            // Returns on the first user whose folder cannot be made; records already changed stay
            // in memory, but users.tsv is not rewritten.
            if (!m_storage.ensureUser(user.name))
            {
                error = "cannot create the storage folder of " + user.name;
                return false;
            }
        }
        // users.tsv is rewritten only when the configuration lists users.
        saveUsers();
    }
    // Seeds run in order, and the first failure stops the rest; seeds before it stay applied.
    for (const ConfigSeed& seed : config.seeds)
        if (!applySeed(seed, replaceFiles, error))
            return false;
    return true;
}

bool ServiceState::applySeed(const ConfigSeed& seed, bool replaceFiles, std::string& error)
{
    auto fail = [&](const std::string& why) {
        error = "config line " + std::to_string(seed.line) + ": " + why;
        return false;
    };
    if (!m_users.count(seed.owner))
        return fail("unknown user " + seed.owner);
    StoragePath path;
    if (!StoragePath::parse(seed.path, path))
        return fail("invalid path");
    switch (seed.kind)
    {
    case ConfigSeed::Kind::Folder:
        if (!m_storage.makeFolders(seed.owner, path))
            return fail("cannot create folder");
        return true;
    case ConfigSeed::Kind::File:
        if (path.isRoot())
            return fail("a file needs a name");
        // Without replaceFiles an existing regular file counts as done, so a restart keeps edits
        // made since the last one.
        if (!replaceFiles && m_storage.info(seed.owner, path).kind == ItemKind::File)
            return true;
        // Parents are made first; a folder already at the path refuses the write, and writeFile
        // stages the content in tmp before renaming it into place.
        if (!m_storage.makeFolders(seed.owner, path.parent()) ||
            m_storage.info(seed.owner, path).kind == ItemKind::Folder ||
            !m_storage.writeFile(seed.owner, path, seed.value, m_tempDir))
            return fail("cannot write file");
        return true;
    case ConfigSeed::Kind::Share:
        // The recipient must be a known user other than the owner.
        if (!m_users.count(seed.value) || seed.value == seed.owner)
            return fail("invalid user to share with");
        if (m_storage.info(seed.owner, path).kind == ItemKind::None)
            return fail("nothing to share at that path");
        // A duplicate share makes addShare return false, but the seed still succeeds.
        addShare(seed.owner, path, seed.value);
        return true;
    case ConfigSeed::Kind::Modified: {
        long long when = 0;
        // The value must be a non-negative whole number of seconds; "-5" or "12a" fail.
        if (!TextCodec::parseInteger(seed.value, when) || when < 0)
            return fail("expected seconds since 1970");
        if (m_storage.info(seed.owner, path).kind == ItemKind::None)
            return fail("nothing at that path");
        if (!m_storage.setModified(seed.owner, path, static_cast<time_t>(when)))
            return fail("cannot set the time");
        return true;
    }
    }
    // Kinds not handled by the switch count as success.
    return true;
}

// Each accessor copies the value under the lock, so the caller never gets a string that apply is
// halfway through replacing.
std::string ServiceState::apiKey() const
{
    Lock lock(m_mutex);
    return m_apiKey;
}
std::string ServiceState::partner() const
{
    Lock lock(m_mutex);
    return m_partner;
}
std::string ServiceState::context() const
{
    Lock lock(m_mutex);
    return m_context;
}
long long ServiceState::storageQuota() const
{
    Lock lock(m_mutex);
    return m_storageQuota;
}
long long ServiceState::bandwidthQuota() const
{
    Lock lock(m_mutex);
    return m_bandwidthQuota;
}

// out is left untouched when the name is unknown.
bool ServiceState::findUser(const std::string& name, UserRecord& out) const
{
    Lock lock(m_mutex);
    auto it = m_users.find(name);
    if (it == m_users.end())
        return false;
    out = it->second;
    return true;
}

void ServiceState::addBandwidth(const std::string& name, long long bytes)
{
    Lock lock(m_mutex);
    auto it = m_users.find(name);
    // Unknown users and non-positive amounts are ignored without a disk write; each counted amount
    // rewrites users.tsv.
    if (it == m_users.end() || bytes <= 0)
        return;
    it->second.usedBandwidth += bytes;
    saveUsers();
}

std::string ServiceState::createSession(const std::string& user)
{
    Lock lock(m_mutex);
    // 16 random bytes give a 32-character hex id; the user name is stored as given, without a
    // check against m_users.
    std::string id = TextCodec::randomHex(16);
    m_sessions[id] = user;
    saveSessions();
    return id;
}

std::string ServiceState::sessionUser(const std::string& id) const
{
    Lock lock(m_mutex);
    auto it = m_sessions.find(id);
    // An unknown id yields the empty string.
    return it == m_sessions.end() ? std::string() : it->second;
}

bool ServiceState::addShare(const std::string& owner, const StoragePath& path, const std::string& toUser)
{
    Lock lock(m_mutex);
    // An owner, path and recipient triple already present is refused and nothing is written; the
    // same path shared with two users gives two records.
    for (const ShareRecord& share : m_shares)
        if (share.owner == owner && share.path == path && share.toUser == toUser)
            return false;
    m_shares.push_back({owner, path, toUser});
    saveShares();
    return true;
}

bool ServiceState::removeShare(const std::string& owner, const StoragePath& path, const std::string& toUser)
{
    Lock lock(m_mutex);
    // Erases the first match and returns at once, so the iterator that erase invalidates is never
    // advanced.
    for (auto it = m_shares.begin(); it != m_shares.end(); ++it)
    {
        if (it->owner == owner && it->path == path && it->toUser == toUser)
        {
            m_shares.erase(it);
            saveShares();
            return true;
        }
    }
    return false;
}

std::vector<ShareRecord> ServiceState::sharesOf(const std::string& owner) const
{
    Lock lock(m_mutex);
    std::vector<ShareRecord> result;
    // Records come back in stored order, which is insertion order.
    for (const ShareRecord& share : m_shares)
        if (share.owner == owner)
            result.push_back(share);
    return result;
}

std::vector<std::string> ServiceState::ownersSharingWith(const std::string& user) const
{
    Lock lock(m_mutex);
    std::vector<std::string> owners;
    for (const ShareRecord& share : m_shares)
    {
        if (share.toUser != user)
            continue;
        bool known = false;
        // A linear scan over the owners collected so far drops repeats; the sort then orders names
        // by bytes, e.g. shares from "b", "a", "b" yield "a", "b".
        for (const std::string& owner : owners)
            known = known || owner == share.owner;
        if (!known)
            owners.push_back(share.owner);
    }
    std::sort(owners.begin(), owners.end());
    return owners;
}

bool ServiceState::isShared(const std::string& owner, const StoragePath& path) const
{
    Lock lock(m_mutex);
    // True for an exact path shared with anyone; items below a shared folder do not count.
    for (const ShareRecord& share : m_shares)
        if (share.owner == owner && share.path == path)
            return true;
    return false;
}

std::string ServiceState::publish(const std::string& owner, const StoragePath& path)
{
    Lock lock(m_mutex);
    // publicationKey locks the same mutex again, which works because it is recursive; an item
    // already published keeps its key.
    std::string key = publicationKey(owner, path);
    if (!key.empty())
        return key;
    // 12 random bytes give a 24-character key.
    key = TextCodec::randomHex(12);
    m_publications.push_back({key, owner, path});
    savePublications();
    return key;
}

bool ServiceState::unpublish(const std::string& owner, const StoragePath& path)
{
    Lock lock(m_mutex);
    // Same erase-and-return pattern as removeShare.
    for (auto it = m_publications.begin(); it != m_publications.end(); ++it)
    {
        if (it->owner == owner && it->path == path)
        {
            m_publications.erase(it);
            savePublications();
            return true;
        }
    }
    return false;
}

bool ServiceState::findPublication(const std::string& key, Publication& out) const
{
    Lock lock(m_mutex);
    // Linear search by key; out stays untouched on a miss.
    for (const Publication& publication : m_publications)
    {
        if (publication.key == key)
        {
            out = publication;
            return true;
        }
    }
    return false;
}

std::string ServiceState::publicationKey(const std::string& owner, const StoragePath& path) const
{
    Lock lock(m_mutex);
    // Empty string when the item is not published.
    for (const Publication& publication : m_publications)
        if (publication.owner == owner && publication.path == path)
            return publication.key;
    return std::string();
}

void ServiceState::forgetUnder(const std::string& owner, const StoragePath& path)
{
    Lock lock(m_mutex);
    // isInside counts the path itself, so the item and everything below it go; passing the root
    // removes all of the owner's records.
    auto shareGone = [&](const ShareRecord& s) { return s.owner == owner && s.path.isInside(path); };
    m_shares.erase(std::remove_if(m_shares.begin(), m_shares.end(), shareGone), m_shares.end());
    auto publicationGone = [&](const Publication& p) { return p.owner == owner && p.path.isInside(path); };
    m_publications.erase(std::remove_if(m_publications.begin(), m_publications.end(), publicationGone),
                         m_publications.end());
    // Both tables are rewritten even when nothing matched.
    saveShares();
    savePublications();
}

void ServiceState::moveUnder(const std::string& owner, const StoragePath& from, const StoragePath& to)
{
    Lock lock(m_mutex);
    // rebase swaps the from prefix for to, e.g. a share at docs/a moved from docs to old/docs
    // becomes old/docs/a.
    for (ShareRecord& share : m_shares)
        if (share.owner == owner && share.path.isInside(from))
            share.path = share.path.rebase(from, to);
    for (Publication& publication : m_publications)
        if (publication.owner == owner && publication.path.isInside(from))
            publication.path = publication.path.rebase(from, to);
    saveShares();
    savePublications();
}

namespace
{
// A missing or unreadable file gives no rows, so a fresh root starts empty; blank lines are
// skipped, and fields split on tabs keep empty ones.
std::vector<std::vector<std::string>> readTable(const std::string& file)
{
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            rows.push_back(TextCodec::split(line, '\t'));
    return rows;
}
} // namespace

void ServiceState::load()
{
    for (const auto& row : readTable(m_metaDir + "/users.tsv"))
    {
        // Rows need exactly seven fields in saveUsers' order; any other count is dropped.
        if (row.size() != 7)
            continue;
        UserRecord user;
        user.name = row[0];
        user.digest = row[1];
        user.firstName = row[2];
        user.lastName = row[3];
        user.email = row[4];
        long long number = 0;
        // Numbers that fail to parse leave created and usedBandwidth at zero.
        if (TextCodec::parseInteger(row[5], number))
            user.created = static_cast<time_t>(number);
        if (TextCodec::parseInteger(row[6], number))
            user.usedBandwidth = number;
        // A row is kept only with a valid name and a storage folder that exists or can be made.
        if (ServiceConfig::isValidUserName(user.name) && m_storage.ensureUser(user.name))
            m_users[user.name] = user;
    }
    for (const auto& row : readTable(m_metaDir + "/sessions.tsv"))
        if (row.size() == 2)
            m_sessions[row[0]] = row[1];
    for (const auto& row : readTable(m_metaDir + "/shares.tsv"))
    {
        ShareRecord share;
        // A root share is saved with an empty middle field, which split keeps and parse turns back
        // into the root; rows with an invalid path are dropped.
        if (row.size() == 3 && StoragePath::parse(row[1], share.path))
        {
            share.owner = row[0];
            share.toUser = row[2];
            m_shares.push_back(share);
        }
    }
    // Columns are key, owner, path, as savePublications writes them.
    for (const auto& row : readTable(m_metaDir + "/publications.tsv"))
    {
        Publication publication;
        if (row.size() == 3 && StoragePath::parse(row[2], publication.path))
        {
            publication.key = row[0];
            publication.owner = row[1];
            m_publications.push_back(publication);
        }
    }
}

void ServiceState::saveTable(const std::string& name, const std::vector<std::vector<std::string>>& rows)
{
    std::string file = m_metaDir + "/" + name;
    // The new table goes beside the old one, so the rename stays in one folder, and a crash
    // mid-write leaves the previous table intact.
    std::string temp = file + ".new";
    {
        // The inner block closes the stream, flushing it, before the rename.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        for (const auto& row : rows)
        {
            for (size_t i = 0; i < row.size(); ++i)
                out << (i ? "\t" : "") << row[i];
            out << '\n';
        }
        // On a write failure the old table stays in use and only stderr hears of it; callers get
        // no result.
        if (!out)
        {
            fprintf(stderr, "parcservice: cannot write %s\n", temp.c_str());
            return;
        }
    }
    // rename replaces the existing table in one step.
    if (rename(temp.c_str(), file.c_str()) != 0)
        fprintf(stderr, "parcservice: cannot replace %s\n", file.c_str());
}

void ServiceState::saveUsers()
{
    std::vector<std::vector<std::string>> rows;
    // m_users is a std::map, so rows are written sorted by name.
    for (const auto& entry : m_users)
    {
        const UserRecord& u = entry.second;
        rows.push_back({u.name, u.digest, u.firstName, u.lastName, u.email, std::to_string(u.created),
                        std::to_string(u.usedBandwidth)});
    }
    saveTable("users.tsv", rows);
}

void ServiceState::saveSessions()
{
    std::vector<std::vector<std::string>> rows;
    // Sessions come out sorted by id for the same reason.
    for (const auto& entry : m_sessions)
        rows.push_back({entry.first, entry.second});
    saveTable("sessions.tsv", rows);
}

void ServiceState::saveShares()
{
    std::vector<std::vector<std::string>> rows;
    // str() of the root is empty, which gives the empty middle field that load accepts.
    for (const ShareRecord& share : m_shares)
        rows.push_back({share.owner, share.path.str(), share.toUser});
    saveTable("shares.tsv", rows);
}

void ServiceState::savePublications()
{
    std::vector<std::vector<std::string>> rows;
    // The column order key, owner, path is what load expects.
    for (const Publication& p : m_publications)
        rows.push_back({p.key, p.owner, p.path.str()});
    saveTable("publications.tsv", rows);
}
