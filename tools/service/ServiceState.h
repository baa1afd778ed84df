#pragma once
#include "ServiceConfig.h"
#include "StoragePath.h"
#include "StorageTree.h"

#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct UserRecord
{
    std::string name, digest, firstName, lastName, email; // digest: MD5 hex of the password
    time_t created = 0;
    long long usedBandwidth = 0;
};

struct ShareRecord
{
    std::string owner;
    StoragePath path;
    std::string toUser;
};

struct Publication
{
    std::string key, owner;
    StoragePath path;
};

// Everything the service keeps, on disk under its root:
//   storage/<user>/...   the users' files and folders
//   meta/*.tsv           users (password digests only), sessions, shares, publications
//   tmp/                 uploads in progress (emptied at start)
// Every member locks the state; handlers may hold mutex() around a sequence.
class ServiceState
{
public:
    explicit ServiceState(const std::string& root);

    bool open(std::string& error);
    // Settings, users and seeds. With replaceFiles false a seeded file that
    // exists already is kept, so restarting on the same root loses no change.
    bool apply(const ServiceConfig& config, bool replaceFiles, std::string& error);

    std::recursive_mutex& mutex() { return m_mutex; }
    const StorageTree& storage() const { return m_storage; }
    const std::string& tempDir() const { return m_tempDir; }

    std::string apiKey() const;
    std::string partner() const;
    std::string context() const; // empty: any service root is accepted
    long long storageQuota() const;
    long long bandwidthQuota() const;

    bool findUser(const std::string& name, UserRecord& out) const;
    void addBandwidth(const std::string& name, long long bytes);

    std::string createSession(const std::string& user);
    std::string sessionUser(const std::string& id) const; // empty when unknown

    bool addShare(const std::string& owner, const StoragePath& path, const std::string& toUser);
    bool removeShare(const std::string& owner, const StoragePath& path, const std::string& toUser);
    std::vector<ShareRecord> sharesOf(const std::string& owner) const;
    std::vector<std::string> ownersSharingWith(const std::string& user) const;
    bool isShared(const std::string& owner, const StoragePath& path) const;

    std::string publish(const std::string& owner, const StoragePath& path); // returns the access key
    bool unpublish(const std::string& owner, const StoragePath& path);
    bool findPublication(const std::string& key, Publication& out) const;
    std::string publicationKey(const std::string& owner, const StoragePath& path) const;

    // Keeps shares and publications in step with a deleted or moved item.
    void forgetUnder(const std::string& owner, const StoragePath& path);
    void moveUnder(const std::string& owner, const StoragePath& from, const StoragePath& to);

private:
    bool applySeed(const ConfigSeed& seed, bool replaceFiles, std::string& error);
    void load();
    void saveUsers();
    void saveSessions();
    void saveShares();
    void savePublications();
    void saveTable(const std::string& name, const std::vector<std::vector<std::string>>& rows);

    mutable std::recursive_mutex m_mutex;
    std::string m_root, m_metaDir, m_tempDir;
    StorageTree m_storage;
    std::string m_apiKey, m_partner = "parcelane", m_context;
    long long m_storageQuota = 1073741824LL;
    long long m_bandwidthQuota = 2147483647LL;
    std::map<std::string, UserRecord> m_users;
    std::map<std::string, std::string> m_sessions;
    std::vector<ShareRecord> m_shares;
    std::vector<Publication> m_publications;
};
