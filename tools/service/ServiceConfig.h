#pragma once
#include <optional>
#include <string>
#include <vector>

struct ConfigUser
{
    std::string name, password, firstName, lastName, email;
};

struct ConfigSeed
{
    enum class Kind
    {
        File,
        Folder,
        Share,
        Modified
    };
    Kind kind = Kind::Folder;
    std::string owner, path, value; // value: file content, the user shared with, or seconds since 1970
    int line = 0;
};

// The config file (and the body of /_control/seed): one "key=value" per line,
// "#" starts a comment line. Settings are optional so a seed can leave them alone.
class ServiceConfig
{
public:
    bool parse(const std::string& text, std::string& error);
    bool load(const std::string& file, std::string& error);

    std::optional<std::string> apiKey;
    std::optional<std::string> partner;
    std::optional<std::string> context;
    std::optional<long long> storageQuota;
    std::optional<long long> bandwidthQuota;
    std::vector<ConfigUser> users;
    std::vector<ConfigSeed> seeds;

    static bool isValidUserName(const std::string& name);
};
