/*
 * Parses the line-based "key=value" format into optional settings, users and seed entries, either
 * from a file through load() or from text through parse(). Lines are numbered from 1 and a
 * trailing "\r" is dropped. Blank lines and lines starting with "#" are skipped. The first bad
 * line stops parsing with an error naming its number. A setting that appears again overwrites the
 * earlier value, while user and seed lines append, so repeated parse() calls on one object
 * accumulate users and seeds. Each seed records its own line number.
 */
#include "ServiceConfig.h"

#include "TextCodec.h"

#include <fstream>
#include <sstream>

bool ServiceConfig::isValidUserName(const std::string& name)
{
    // A name has 1 to 64 characters and must not start with ".", which refuses "." and "..".
    // Because ":" is not allowed, a user= line can be split at colons.
    if (name.empty() || name.size() > 64 || name[0] == '.')
        return false;
    for (char c : name)
    {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                  c == '-' || c == '@';
        if (!ok)
            return false;
    }
    return true;
}

bool ServiceConfig::load(const std::string& file, std::string& error)
{
    // Binary mode keeps "\r" bytes, and parse() strips a trailing one itself.
    std::ifstream in(file, std::ios::binary);
    if (!in)
    {
        error = "cannot read config file " + file;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return parse(text.str(), error);
}

bool ServiceConfig::parse(const std::string& text, std::string& error)
{
    int lineNumber = 0;
    for (std::string line : TextCodec::split(text, '\n'))
    {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only the trimmed line is used to detect comments and the key. The value keeps its
        // spaces, so "apikey = k" stores " k".
        std::string trimmed = TextCodec::trim(line);
        if (trimmed.empty() || trimmed[0] == '#')
            continue;
        auto fail = [&](const std::string& why) {
            error = "config line " + std::to_string(lineNumber) + ": " + why;
            return false;
        };
        size_t eq = trimmed.find('=');
        if (eq == std::string::npos)
            return fail("expected key=value");
        std::string key = TextCodec::trim(trimmed.substr(0, eq));
        std::string value = trimmed.substr(eq + 1);
        // File content may contain control characters such as tabs or line breaks, but no other
        // value may. Seed paths are checked again below.
        if (key != "file" && TextCodec::hasControlChars(value))
            return fail("control character in value");

        if (key == "apikey")
        {
            if (value.empty())
                return fail("empty apikey");
            apiKey = value;
        }
        else if (key == "partner")
        {
            if (value.empty())
                return fail("empty partner");
            partner = value;
        }
        else if (key == "context")
        {
            // An empty context is accepted and stored.
            if (value.find('/') != std::string::npos)
                return fail("context is one path segment");
            context = value;
        }
        else if (key == "quota" || key == "bandwidth")
        {
            long long number = 0;
            // The value must be a whole non-negative number, and 0 is allowed.
            if (!TextCodec::parseInteger(value, number) || number < 0)
                return fail("expected a byte count");
            (key == "quota" ? storageQuota : bandwidthQuota) = number;
        }
        else if (key == "user")
        {
            // Exactly five fields are required, so a password containing ":" is refused.
            // "ann:pw:Ann:Lee:a@x" gives five fields.
            std::vector<std::string> parts = TextCodec::split(value, ':');
            if (parts.size() != 5)
                return fail("expected user=name:password:first:last:email");
            if (!isValidUserName(parts[0]))
                return fail("invalid user name");
            users.push_back({parts[0], parts[1], parts[2], parts[3], parts[4]});
        }
        else if (key == "file" || key == "folder" || key == "share" || key == "modified")
        {
            ConfigSeed seed;
            seed.line = lineNumber;
            // The owner is everything before the first colon. A folder path takes the whole rest.
            // For the other kinds the path ends at the next colon and the value takes everything
            // after it, so "ann:/a.txt:x:y" gives path "/a.txt" and value "x:y".
            size_t first = value.find(':');
            if (first == std::string::npos)
                return fail("expected owner:path");
            seed.owner = value.substr(0, first);
            std::string rest = value.substr(first + 1);
            if (key == "folder")
            {
                seed.kind = ConfigSeed::Kind::Folder;
                seed.path = rest;
            }
            else
            {
                size_t second = rest.find(':');
                if (second == std::string::npos)
                    return fail("expected owner:path:" + std::string(key == "file"    ? "content"
                                                                     : key == "share" ? "touser"
                                                                                      : "seconds"));
                seed.kind = key == "file"    ? ConfigSeed::Kind::File
                            : key == "share" ? ConfigSeed::Kind::Share
                                             : ConfigSeed::Kind::Modified;
                seed.path = rest.substr(0, second);
                seed.value = rest.substr(second + 1);
            }
            // Apart from this control-character check, the path is stored as given.
            if (TextCodec::hasControlChars(seed.path))
                return fail("control character in path");
            seeds.push_back(seed);
        }
        else
        {
            return fail("unknown key \"" + key + "\"");
        }
    }
    return true;
}
