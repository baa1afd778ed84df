#include "CSyncModel.h"

#include "TestFiles.h"
#include "ServerTree.h"
#include "ServiceControl.h"

#include "CResourceNode.h"
#include "CResponse.h"
#include "CUserNode.h"
#include "IServerConnection.h"

#include <ctype.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace
{
const int kSteps = 14;
const int kSavePauseMs = 20;      // before every catalogue save, as a slow disk
const int kSlowSavePauseMs = 400; // while a kill is to land in a save
const DWORD kStartTimeoutMs = 60000;
const DWORD kCommandTimeoutMs = 20000;
const DWORD kIdleTimeoutMs = 150000;
const char kUploadRoute[] = "/APIServer/authz/uploadfile";
const char kDownloadRoute[] = "/APIServer/authz/downloadfile";
const char kListRoute[] = "/APIServer/authz/list";
// An account of the service's own, whom the user's files are shared with.
const char kPartner[] = "alice";
// Requests that take a name off the server.
const char* const kRemovingRoutes[] = {"/APIServer/authz/deletefile", "/APIServer/authz/deletefolder",
                                       "/APIServer/authz/movefile", "/APIServer/authz/movefolder"};
// The test's own request that uses up a scripted fault nobody met.
const char kDrainSegment[] = "/_drain";
const DWORD kFaultWaitMs = 6000;
// How long the user keeps trying to save a file that a program holds.
const DWORD kSaveRetryMs = 20000;
const DWORD kServerTimeResolutionMs = 1100;
// Boxes and their beginnings (line feeds read as blanks).
const char kUploadFailedBox[] = "Unable to upload file";
// The same for a file renamed or deleted after its upload was queued.
const char kUploadVanishedBox[] = "Unable to upload file An error has occurred while attempting to upload a file. "
                                  "The file to be uploaded could not be found.";
const char kKeptTwiceBox[] = "These files were changed both here and on the server";
// A folder the user made in the cache is not in the catalogue and holds a
// file: the upload's folder creation finds it in its way and says so once.
const char kFolderInTheWayBox[] = "File / Folder with the same name already exists.";
// The same found by a second upload job of the folder's files, after the
// first created the folder on the server.
const char kFolderExistsBox[] = "Creating directory in server failed A file or folder of that name already exists.";
const char kLeftOutBox[] = "These items on the server were left out of the local cache:";
// The same report when every item it names is older in the cache.
const char kOlderBox[] = "These items are older in the local cache than on the server:";
// A delete leaves a file whose server version the cache was not taken from.
const char kNotDeletedBox[] =
    "These items were not deleted, because the server holds a version that this computer has not seen:";
// A move out: a cache copy missing when the data object is made; a file
// the target could not read; a file whose server version the data object's
// making had not seen stays (that item's name only).
const char kNotCachedBox[] = "Some files doesn't exist in local cache. Kindly synchronize the folder and try again.";
const char kNotMovedBox[] = "These items were not moved, because the target did not take them:";
const char kStayBox[] = "These items were copied but stay here too, because the server holds a version that this "
                        "computer has not seen:";
// A move out: a file the cache took a new version of after the target read
// it stays (a pass meanwhile, or the user's edit).
const char kChangedHereBox[] = "These items were copied but stay here too, because they changed here after the target "
                               "took them:";
// A folder moved out goes from the server while an upload of a file the
// catalogue did not list yet (so the move did not describe it) is on its way.
const char kFolderGoneBox[] = "Unable to upload file The target folder does not exist.";
// Or a pass made the server folder for a cache folder the catalogue did not
// list yet, and the move took it from the catalogue before the pass could
// find it there.
const char kFolderUnlistedBox[] = "Some error has occurred while updating the configuration Please try again.";
// One move out begins at about one step in this many.
const int kMoveOutOdds = 6;
const char kFullBody[] = "<response><return>-25</return><message>Storage full: the file does not fit in the "
                         "account's storage quota.</message></response>";
const char kErrorBody[] = "<response><return>-30</return><message>The storage could not be read or "
                          "written.</message></response>";
// Files the module keeps in the cache root besides the user's.
const char* const kModuleFiles[] = {"Parcelane.xml", "Parcelane.marks", "Parcelane.conflicts",
                                    "Parcelane.conflicts.new"};

std::string Attribute(const std::string& tag, const std::string& name)
{
    std::string key = " " + name + "=\"";
    size_t at = tag.find(key);
    if (at == std::string::npos)
        return "";
    at += key.size();
    return tag.substr(at, tag.find('"', at) - at);
}

// The catalogue's elements below "folders" as "path" -> the element's tag,
// without the partner area.
std::map<std::string, std::string> CatalogTags(const std::string& text)
{
    std::map<std::string, std::string> items;
    std::vector<std::string> folders;
    size_t start = text.find("<folders");
    size_t end = text.find("</folders>");
    for (size_t at = text.find('<', start); at != std::string::npos && at < end; at = text.find('<', at + 1))
    {
        size_t close = text.find('>', at);
        std::string tag = text.substr(at, close - at + 1);
        bool selfClosed = tag.size() > 1 && tag[tag.size() - 2] == '/';
        if (tag.compare(0, 9, "</folder>") == 0)
        {
            if (!folders.empty())
                folders.pop_back();
            continue;
        }
        bool folder = tag.compare(0, 8, "<folder ") == 0;
        bool file = tag.compare(0, 6, "<file ") == 0;
        if (!folder && !file)
            continue;
        std::string prefix;
        for (const std::string& f : folders)
            prefix += f + "/";
        std::string path = prefix + Attribute(tag, "name");
        if (path.compare(0, 16, "My Neighbourhood") != 0)
            items[path] = tag;
        if (folder && !selfClosed)
            folders.push_back(Attribute(tag, "name"));
    }
    return items;
}

// The catalogue's items as "path" -> size ("" for a folder); whether it
// holds saved jobs.
std::map<std::string, std::string> CatalogItems(const std::string& text, bool& hasJobs)
{
    hasJobs = text.find("<job>") != std::string::npos || text.find("<job ") != std::string::npos ||
              text.find("<job/>") != std::string::npos;
    std::map<std::string, std::string> items;
    for (const auto& item : CatalogTags(text))
        items[item.first] = item.second.compare(0, 8, "<folder ") == 0 ? "" : Attribute(item.second, "size");
    return items;
}

std::string Decode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '%' && i + 2 < text.size())
        {
            out += (char)strtol(text.substr(i + 1, 2).c_str(), NULL, 16);
            i += 2;
        }
        else
            out += text[i] == '+' ? ' ' : text[i];
    }
    return out;
}

// The storage path an upload request names: its folder segment and its
// "resource" parameter.
std::string UploadedPath(const ServiceControl::LoggedRequest& request)
{
    std::string folder =
        request.path.size() > sizeof kUploadRoute ? Decode(request.path.substr(sizeof kUploadRoute)) : std::string();
    // "/<user>/<folder>": the storage path is what follows the user.
    while (!folder.empty() && folder[0] == '/')
        folder.erase(0, 1);
    size_t user = folder.find('/');
    folder = user == std::string::npos ? "" : folder.substr(user + 1);
    std::string name;
    size_t at = ("&" + request.query).find("&resource=");
    if (at != std::string::npos)
    {
        std::string rest = request.query.substr(at + 9);
        name = Decode(rest.substr(0, rest.find('&')));
    }
    return folder.empty() ? name : folder + "/" + name;
}

// The storage path a request names after its route and user segment.
std::string NamedPath(const ServiceControl::LoggedRequest& request, const char* route)
{
    std::string path = Decode(request.path.substr(strlen(route)));
    while (!path.empty() && path[0] == '/')
        path.erase(0, 1);
    size_t user = path.find('/');
    return user == std::string::npos ? "" : path.substr(user + 1);
}

// "u3 (conflicted copy 2026-12-16 101500).txt" -> "u3.txt"; "" for a name
// of another form.
std::string ConflictBase(const std::string& path)
{
    static const char kMark[] = " (conflicted copy ";
    size_t at = path.rfind(kMark);
    if (at == std::string::npos)
        return "";
    size_t close = path.find(')', at);
    size_t stamp = close == std::string::npos ? 0 : close - at - (sizeof kMark - 1);
    // "yyyy-mm-dd hhmmss", and " <n>" for a later conflict of the second.
    size_t start = at + sizeof kMark - 1;
    bool counted = stamp > 18 && path[start + 17] == ' ' && path.find_first_not_of("0123456789", start + 18) == close;
    if ((stamp != 17 && !counted) || path.find('/', at) != std::string::npos)
        return "";
    return path.substr(0, at) + path.substr(close + 1);
}

// Every folder below root, as "d1" and "d1/e2".
void CollectHostFolders(const std::string& root, const std::string& prefix, std::set<std::string>& folders)
{
    DIR* dir = opendir((root + "/" + prefix).c_str());
    if (!dir)
        return;
    while (dirent* entry = readdir(dir))
    {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string rel = prefix.empty() ? name : prefix + "/" + name;
        struct stat info;
        if (stat((root + "/" + rel).c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        {
            folders.insert(rel);
            CollectHostFolders(root, rel, folders);
        }
    }
    closedir(dir);
}

// A host path that nothing may write: its mode, and for a root user, whom
// the mode does not stop, the immutable flag; unlocked, the mode it had.
void LockHostPath(const std::string& path, bool folder, bool lock, std::map<std::string, unsigned>& modes)
{
    struct stat info;
    if (lock && stat(path.c_str(), &info) == 0)
        modes[path] = info.st_mode & 07777;
    int fd = open(path.c_str(), O_RDONLY | (folder ? O_DIRECTORY : 0));
    if (fd >= 0)
    {
        int flags = 0;
        if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0)
        {
            flags = lock ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        close(fd);
    }
    if (lock)
        chmod(path.c_str(), folder ? 0555 : 0444);
    else if (modes.count(path))
        chmod(path.c_str(), modes[path]);
}

// The user saves as a Windows program does: through the system, which
// refuses the save while the module holds the file with no sharing (it
// replaces the file in that hold), and the editor tries again. A write on
// the host beneath could land inside the hold and be replaced unseen: no
// program can do that. Another refusal (a file the host locked, say) leaves
// the host write, as before. bHeld tells whether a program held the file.
bool SaveAsProgram(const std::string& unixPath, const std::string& content, bool& bHeld)
{
    std::string path = "Z:" + unixPath;
    std::replace(path.begin(), path.end(), '/', '\\');
    bHeld = false;
    DWORD start = GetTickCount();
    for (;;)
    {
        HANDLE hFile =
            CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (hFile != INVALID_HANDLE_VALUE)
        {
            DWORD written = 0;
            bool ok =
                WriteFile(hFile, content.data(), (DWORD)content.size(), &written, NULL) && written == content.size();
            return CloseHandle(hFile) && ok;
        }
        if (GetLastError() != ERROR_SHARING_VIOLATION)
            return WriteHostFile(unixPath, content);
        bHeld = true;
        if (GetTickCount() - start > kSaveRetryMs)
            return false;
        Sleep(10);
    }
}

// The folder and every file in it.
void LockHostFolder(const std::string& folder, bool lock, std::map<std::string, unsigned>& modes)
{
    if (!lock)
        LockHostPath(folder, true, false, modes);
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            std::string path = folder + "/" + entry->d_name;
            struct stat info;
            if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
                LockHostPath(path, false, lock, modes);
        }
        closedir(dir);
    }
    if (lock)
        LockHostPath(folder, true, true, modes);
}

std::vector<size_t> UploadIndexes(const std::vector<ServiceControl::LoggedRequest>& requests)
{
    std::vector<size_t> uploads;
    for (size_t i = 0; i < requests.size(); ++i)
        if (requests[i].method == "PUT" && requests[i].path.compare(0, strlen(kUploadRoute), kUploadRoute) == 0)
            uploads.push_back(i);
    return uploads;
}

// Whether the log holds an upload of the path from index from to before to.
bool UploadLogged(const std::vector<ServiceControl::LoggedRequest>& requests, const std::string& path, size_t from,
                  size_t to)
{
    for (size_t i : UploadIndexes(requests))
        if (i >= from && i < to && UploadedPath(requests[i]) == path)
            return true;
    return false;
}

bool IsModuleFile(const std::string& path)
{
    for (const char* name : kModuleFiles)
        if (path == name)
            return true;
    return false;
}

std::string Folder(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string Leaf(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

std::string Win(std::string path)
{
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}
} // namespace

CSyncModel::CSyncModel(unsigned seed, const SyncModelPlace& place)
    : m_nSeed(seed)
    , m_place(place)
    , m_random(seed)
    , m_moveRandom(seed ^ 0x6d6f76656f7574ull)
{
}

CSyncModel::~CSyncModel()
{
    for (auto& process : m_processes)
        process->Kill();
    if (!m_strLocked.empty())
        LockHostFolder(m_place.cacheUnix + "/" + m_strLocked, false, m_lockedModes);
}

bool CSyncModel::Run()
{
    int processes = m_random.Between(2, 3);
    m_story.push_back("seed " + std::to_string(m_nSeed) + ": " + std::to_string(processes) +
                      " module processes on one cache");
    for (int i = 0; i < processes; ++i)
    {
        m_processes.emplace_back(new CDriverProcess());
        m_restartAt.push_back(0);
        if (!StartProcess(i, kSavePauseMs))
        {
            BuildReport();
            return false;
        }
    }
    for (m_nStep = 1; m_nStep <= kSteps && m_faults.empty(); ++m_nStep)
    {
        size_t logNow = Log().size();
        m_stepLogStart.push_back(logNow);
        if (!m_strLocked.empty() && m_nUnlockAt == m_nStep)
            UnlockFolder();
        LogInAgain();
        for (size_t i = 0; i < m_processes.size(); ++i)
        {
            if (m_restartAt[i] != m_nStep)
                continue;
            m_story.push_back("step " + std::to_string(m_nStep) + ": process " + std::to_string(i + 1) +
                              " starts again");
            m_restartAt[i] = 0;
            StartProcess((int)i, kSavePauseMs);
        }
        AdvanceMoveOut(false);
        Step();
        if (m_moveOut.process < 0 && m_faults.empty() && m_moveRandom.Below(kMoveOutOdds) == 0)
            ModuleMoveOut();
        m_nLogAtPreviousStep = logNow;
        CollectNotes();
        // The next step lands anywhere in what this one started.
        Sleep(m_random.Between(0, 250));
    }
    if (!m_strLocked.empty())
        UnlockFolder();
    LogInAgain();
    if (m_faults.empty() && Settle())
        Check();
    for (auto& process : m_processes)
        process->Exit(10000);
    CollectNotes();
    BuildReport();
    return m_faults.empty();
}

void CSyncModel::Step()
{
    bool userFiles = !LiveFiles(true).empty();
    bool folders = !UserFolders().empty();
    struct Choice
    {
        int weight;
        void (CSyncModel::*step)();
    } choices[] = {
        {5, &CSyncModel::UserCreate},
        {userFiles ? 3 : 0, &CSyncModel::UserEdit},
        {userFiles ? 2 : 0, &CSyncModel::UserRename},
        {userFiles ? 1 : 0, &CSyncModel::UserDelete},
        {folders ? 1 : 0, &CSyncModel::UserRenameFolder},
        {3, &CSyncModel::OtherClientChange},
        {3, &CSyncModel::Synchronise},
        {2, &CSyncModel::SyncFolder},
        {2, &CSyncModel::Tick},
        {1, &CSyncModel::HandOver},
        {2, &CSyncModel::KillAndRestart},
        {RunningProcesses().size() > 1 ? 1 : 0, &CSyncModel::CloseProcess},
        {userFiles ? 2 : 0, &CSyncModel::BothChange},
        {userFiles ? 1 : 0, &CSyncModel::ModuleRename},
        {userFiles ? 1 : 0, &CSyncModel::ModuleMove},
        {userFiles ? 1 : 0, &CSyncModel::ModuleDelete},
        {userFiles ? 1 : 0, &CSyncModel::ModuleShare},
        {2, &CSyncModel::ServerFault},
        {folders && m_strLocked.empty() ? 1 : 0, &CSyncModel::LockFolder},
        {CaseTwinCandidates().empty() ? 0 : 1, &CSyncModel::OtherClientCaseTwin},
    };
    int total = 0;
    for (const Choice& choice : choices)
        total += choice.weight;
    int pick = m_random.Below(total);
    for (const Choice& choice : choices)
    {
        if (pick < choice.weight)
        {
            (this->*choice.step)();
            return;
        }
        pick -= choice.weight;
    }
}

// --- the user and the other client -------------------------------------------

std::string CSyncModel::NewContent(const std::string& path, size_t extra)
{
    // Mostly a length of its own; the steps that mean to give a version
    // the size of the one before use NewContentOfSize.
    return NewContentOfSize(path, 64 + 8 * (m_nWrites + 1) + extra);
}

std::string CSyncModel::NewContentOfSize(const std::string& path, size_t size)
{
    // Its first line tells every version from every other.
    ++m_nWrites;
    std::string content = path + " write " + std::to_string(m_nWrites) + " at step " + std::to_string(m_nStep) + "\n";
    content.resize(std::max(size, content.size()), '.');
    return content;
}

bool CSyncModel::ServerContent(const std::string& path, std::string& content)
{
    CResponse response;
    remove(m_place.hostTemp.c_str());
    bool held = m_place.pOther->DownloadFile(path.c_str(), m_place.hostTemp.c_str(), &response, NULL);
    content = held ? ReadHostFile(m_place.hostTemp) : std::string();
    remove(m_place.hostTemp.c_str());
    return held;
}

std::string CSyncModel::VersionName(const std::string& path, const std::string& content) const
{
    auto it = m_files.find(path);
    if (it != m_files.end())
        for (size_t i = 0; i < it->second.versions.size(); ++i)
            if (it->second.versions[i].content == content)
                return "v" + std::to_string(i + 1) + " (step " + std::to_string(it->second.versions[i].step) + ")";
    if (content == "<download failed>")
        return content;
    // Every version begins with its own line: where it came from.
    std::string first = content.substr(0, std::min<size_t>(content.find('\n'), 60));
    return "unknown content of " + std::to_string(content.size()) + " bytes beginning \"" + first + "\"";
}

// The path and the names it had before its renames, as long as they hold
// its newest content: a rename in the cache is no rename on the server, so
// the content may live on under an older name, which the server gives back.
// A file moved back to a name it had closes the chain there.
std::vector<std::string> CSyncModel::NamesOfNewest(const std::string& path) const
{
    std::vector<std::string> names = {path};
    const Version* version = &m_files.at(path).versions.back();
    while (!version->from.empty() && m_files.count(version->from) &&
           std::find(names.begin(), names.end(), version->from) == names.end())
    {
        const Version* before = nullptr;
        for (const Version& v : m_files.at(version->from).versions)
            if (v.content == version->content)
                before = &v;
        if (!before)
            break;
        names.push_back(version->from);
        version = before;
    }
    return names;
}

void CSyncModel::WriteUserFile(const std::string& path, const std::string& verb)
{
    std::string folder = Folder(path);
    if (!folder.empty())
    {
        mkdir((m_place.cacheUnix + "/" + folder).c_str(), 0777);
        m_userFolders.insert(folder);
    }
    ModelFile& file = m_files[path];
    std::string content = NewContent(path);
    // A copy whose server version the catalogue does not record as its base
    // (a download that fetched a version newer than its listing records the
    // listing's): the edit may be kept beside the server's version.
    std::string stamp = ServerStamp(path);
    if (!stamp.empty() && CatalogBase(path) != stamp)
        m_mayKeepBeside.insert(path);
    // The user replaces what the cache shows.
    std::string seen = ReadHostFile(m_place.cacheUnix + "/" + path);
    if (!seen.empty())
        m_superseded.insert(seen);
    // A save that meets a pass's replace waits for it; one that comes first
    // keeps the pass from replacing the file, which it leaves as in use.
    if (!seen.empty())
        Allow(kLeftOutBox);
    bool held = false;
    if (!SaveAsProgram(m_place.cacheUnix + "/" + path, content, held))
    {
        Fault("the user could not write " + path + (held ? " (a program held it open throughout)" : ""));
        return;
    }
    file.user = true;
    file.live = true;
    // Nor does the user lose an earlier version of their own.
    for (const Version& version : file.versions)
        if (version.byUser)
            m_superseded.insert(version.content);
    file.versions.push_back({m_nStep, content, "", true});
    file.versions.back().logAt = Log().size();
    ++file.writes;
    m_story.push_back("step " + std::to_string(m_nStep) + ": the user " + verb + " " + path + " (v" +
                      std::to_string(file.versions.size()) + ", " + std::to_string(content.size()) + " bytes)");
}

void CSyncModel::UserCreate()
{
    std::vector<std::string> folders = UserFolders();
    std::string folder;
    int where = m_random.Below(4);
    if (where == 1 && !folders.empty())
        folder = folders[m_random.Below((int)folders.size())];
    else if (where == 2)
    {
        folder = "d" + std::to_string(++m_nNames);
        Allow(kFolderInTheWayBox);
        Allow(kFolderExistsBox);
    }
    std::string name = "u" + std::to_string(++m_nNames) + ".txt";
    WriteUserFile(folder.empty() ? name : folder + "/" + name, "creates");
}

void CSyncModel::UserEdit()
{
    std::vector<std::string> files = LiveFiles(true);
    WriteUserFile(files[m_random.Below((int)files.size())], "edits");
}

void CSyncModel::UserRename()
{
    std::vector<std::string> files = LiveFiles(true);
    std::string from = files[m_random.Below((int)files.size())];
    std::string folder = Folder(from);
    std::string name = "u" + std::to_string(++m_nNames) + ".txt";
    std::string to = folder.empty() ? name : folder + "/" + name;
    std::string content = CachedVersion(from);
    Allow(kUploadVanishedBox);
    if (rename((m_place.cacheUnix + "/" + from).c_str(), (m_place.cacheUnix + "/" + to).c_str()) != 0)
    {
        // The check at the end tells whether that was a loss.
        m_story.push_back("step " + std::to_string(m_nStep) + ": the user would rename " + from +
                          ", but it is not in the cache");
        return;
    }
    ModelFile& old = m_files[from];
    old.live = false;
    ModelFile& renamed = m_files[to];
    renamed.versions.push_back({m_nStep, content, from});
    ++renamed.writes;
    m_story.push_back("step " + std::to_string(m_nStep) + ": the user renames " + from + " to " + to);
}

bool CSyncModel::WrittenHere(const std::string& path, const std::string& content) const
{
    auto it = m_files.find(path);
    if (it == m_files.end())
        return false;
    for (const Version& version : it->second.versions)
        if (version.content == content && (version.byUser || !version.from.empty()))
            return true;
    return false;
}

std::string CSyncModel::CachedVersion(const std::string& path, const std::string& of)
{
    // What the cache shows (a download may not have brought the newest
    // yet), when it is one of the file's versions.
    const std::string& name = of.empty() ? path : of;
    std::string content = ReadHostFile(m_place.cacheUnix + "/" + path);
    for (const Version& version : m_files[name].versions)
        if (version.content == content)
            return content;
    return m_files[name].versions.back().content;
}

void CSyncModel::UserDelete()
{
    std::vector<std::string> files = LiveFiles(true);
    std::string path = files[m_random.Below((int)files.size())];
    m_superseded.insert(ReadHostFile(m_place.cacheUnix + "/" + path));
    Allow(kUploadVanishedBox);
    unlink((m_place.cacheUnix + "/" + path).c_str());
    m_files[path].live = false;
    m_story.push_back("step " + std::to_string(m_nStep) + ": the user deletes " + path);
}

void CSyncModel::UserRenameFolder()
{
    std::vector<std::string> folders = UserFolders();
    std::string from = folders[m_random.Below((int)folders.size())];
    std::string to = "d" + std::to_string(++m_nNames);
    if (rename((m_place.cacheUnix + "/" + from).c_str(), (m_place.cacheUnix + "/" + to).c_str()) != 0)
    {
        m_story.push_back("step " + std::to_string(m_nStep) + ": the user would rename the folder " + from +
                          ", but it is not in the cache");
        return;
    }
    m_userFolders.insert(to);
    // A pass under way finds the folder it walked gone: its downloads there
    // are left out until the next one.
    Allow(kLeftOutBox);
    Allow(kFolderInTheWayBox);
    Allow(kFolderExistsBox);
    Allow(kUploadVanishedBox);
    for (const std::string& path : LiveFiles(true, from + "/"))
    {
        ModelFile& old = m_files[path];
        old.live = false;
        ModelFile& moved = m_files[to + path.substr(from.size())];
        moved.versions.push_back({m_nStep, CachedVersion(to + path.substr(from.size()), path), path});
        ++moved.writes;
    }
    // Whatever else the folder held moved with it, such as a file that a
    // synchronisation brought back after the user had renamed it away: it
    // may live on under the new name, as one of its own versions, and go up
    // once from there.
    for (const auto& item : CollectHostFiles(m_place.cacheUnix + "/" + to))
    {
        std::string moved = to + "/" + item.first;
        auto old = m_files.find(from + "/" + item.first);
        if (m_files.count(moved) || old == m_files.end())
            continue;
        ModelFile& copy = m_files[moved];
        copy.live = false;
        copy.versions = old->second.versions;
        copy.writes = 1;
    }
    m_story.push_back("step " + std::to_string(m_nStep) + ": the user renames the folder " + from + " to " + to);
}

bool CSyncModel::OtherClientWrite(const std::string& path, const std::string& content)
{
    std::string folder = Folder(path);
    CResponse response;
    if (!folder.empty())
        m_place.pOther->CreateFolder(folder.c_str(), &response); // may exist already
    // The other client replaces what the server holds.
    std::string seen;
    if (ServerContent(path, seen))
        m_superseded.insert(seen);
    if (!WriteHostFile(m_place.hostTemp, content))
        return false;
    CResponse upload;
    bool ok = m_place.pOther->UploadFile(m_place.hostTemp.c_str(), path.c_str(), 0, &upload, NULL);
    remove(m_place.hostTemp.c_str());
    return ok;
}

void CSyncModel::OtherClientChange()
{
    std::vector<std::string> own = LiveFiles(false);
    std::vector<std::string> users = LiveFiles(true);
    // Creates, changes or deletes one of its own, or changes one of the
    // user's, at its size half the time.
    int what = m_random.Below(4);
    if ((what == 1 || what == 2) && own.empty())
        what = 0;
    if (what == 3 && users.empty())
        what = 0;
    if (what == 2)
    {
        std::string path = own[m_random.Below((int)own.size())];
        std::string seen;
        if (ServerContent(path, seen))
            m_superseded.insert(seen);
        size_t before = Log().size();
        CResponse response;
        if (!m_place.pOther->DeleteResource(path.c_str(), &response))
            Fault("the other client could not delete " + path);
        Excuse(before, path);
        m_files[path].live = false;
        m_story.push_back("step " + std::to_string(m_nStep) + ": the other client deletes " + path + " on the server");
        return;
    }
    if (what == 0)
    {
        std::string path = (m_random.Below(2) ? "sf/" : "") + std::string("s") + std::to_string(++m_nNames) + ".txt";
        OtherClientWriteVersion(path, false, "creates");
        return;
    }
    const std::vector<std::string>& files = what == 1 ? own : users;
    std::string path = files[m_random.Below((int)files.size())];
    if (what == 3)
        Allow(kKeptTwiceBox); // the user may have changed it too
    OtherClientWriteVersion(path, m_random.Below(2) == 0, "changes");
}

// Top-level files that the cache holds under their own names now and that
// have no name in other letter case yet: a folder's move or rename would
// take a name the model does not follow with it.
std::vector<std::string> CSyncModel::CaseTwinCandidates() const
{
    std::vector<std::string> candidates;
    for (const auto& item : m_files)
    {
        const std::string& path = item.first;
        if (!item.second.live || path.find('/') != std::string::npos || !islower((unsigned char)path[0]))
            continue;
        std::string twin = path;
        twin[0] = (char)toupper((unsigned char)twin[0]);
        struct stat st;
        if (!m_caseTwins.count(twin) && stat((m_place.cacheUnix + "/" + path).c_str(), &st) == 0)
            candidates.push_back(path);
    }
    return candidates;
}

void CSyncModel::OtherClientCaseTwin()
{
    std::vector<std::string> candidates = CaseTwinCandidates();
    std::string original = candidates[m_random.Below((int)candidates.size())];
    std::string twin = original;
    twin[0] = (char)toupper((unsigned char)twin[0]);
    std::string content = NewContent(twin);
    if (!OtherClientWrite(twin, content))
        Fault("the other client could not upload " + twin);
    m_caseTwins[twin] = CaseTwin{original, content, m_nStep};
    // The cache cannot hold both: the synchronisations tell it.
    Allow(kLeftOutBox);
    m_story.push_back("step " + std::to_string(m_nStep) + ": the other client writes " + twin + " beside " + original +
                      " on the server (the same name in other letter case)");
}

void CSyncModel::OtherClientWriteVersion(const std::string& path, bool sameSize, const std::string& verb, int depth)
{
    auto it = m_files.find(path);
    bool known = it != m_files.end() && !it->second.versions.empty();
    sameSize = sameSize && known;
    std::string content =
        sameSize ? NewContentOfSize(path, it->second.versions.back().content.size()) : NewContent(path);
    // The server keeps a file's time to the second: a version of the same
    // size within the second of the one before could not be told from it,
    // whoever stored that one: a module's upload of the user's edit too.
    size_t quietFrom = sameSize ? WaitForNoUploadOf(path) : 0;
    // An upload begun before the wait is logged before it, yet may store
    // its version within the second this one gets.
    std::string replaced = sameSize ? ServerStamp(path) : "";
    size_t writeFrom = Log().size();
    if (!OtherClientWrite(path, content))
        Fault("the other client could not upload " + path);
    size_t writeTo = Log().size();
    ModelFile& file = m_files[path];
    if (!known)
        file.user = false;
    file.live = true;
    // Nor does the other client lose an earlier version of its own.
    for (const Version& version : file.versions)
        if (!version.byUser && version.from.empty())
            m_superseded.insert(version.content);
    Version written = {m_nStep, content};
    written.writeFrom = writeFrom;
    written.writeTo = writeTo;
    file.versions.push_back(written);
    ++file.writes;
    m_story.push_back("step " + std::to_string(m_nStep) + ": the other client " + verb + " " + path +
                      " on the server (v" + std::to_string(file.versions.size()) + ", " +
                      std::to_string(content.size()) + " bytes" + (sameSize ? ", the size of the version before" : "") +
                      ")");
    // An upload slipped in between the wait and the write, or the version
    // replaced has this one's stamp: the two could not be told apart, so
    // the other client writes a newer one.
    bool sameStamp = sameSize && !replaced.empty() && ServerStamp(path) == replaced;
    if (sameSize && depth < 3 && (sameStamp || UploadLogged(Log(), path, quietFrom, writeFrom)))
        OtherClientWriteVersion(path, true, "changes again", depth + 1);
}

size_t CSyncModel::WaitForNoUploadOf(const std::string& path)
{
    size_t from = Log().size();
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        Sleep(kServerTimeResolutionMs);
        std::vector<ServiceControl::LoggedRequest> requests = Log();
        if (!UploadLogged(requests, path, from, requests.size()))
            return from;
        from = requests.size();
    }
    return from;
}

std::vector<std::string> CSyncModel::LiveFiles(bool user, const std::string& prefix) const
{
    std::vector<std::string> files;
    for (const auto& item : m_files)
        if (item.second.live && item.second.user == user && item.first.compare(0, prefix.size(), prefix) == 0 &&
            item.first[0] != 'h' && // handed-over files stay as handed over
            (m_strLocked.empty() || Folder(item.first) != m_strLocked))
            files.push_back(item.first);
    return files;
}

std::vector<std::string> CSyncModel::UserFolders() const
{
    std::vector<std::string> folders;
    for (const std::string& folder : m_userFolders)
        if (!LiveFiles(true, folder + "/").empty())
            folders.push_back(folder);
    return folders;
}

// --- the processes -----------------------------------------------------------

std::vector<int> CSyncModel::RunningProcesses() const
{
    std::vector<int> running;
    for (size_t i = 0; i < m_processes.size(); ++i)
        if (m_restartAt[i] == 0)
            running.push_back((int)i);
    return running;
}

int CSyncModel::PickProcess()
{
    std::vector<int> running = RunningProcesses();
    return running[m_random.Below((int)running.size())];
}

std::string CSyncModel::Restart(int index)
{
    m_restartAt[index] = -1;
    int when = RunningProcesses().empty() ? 0 : m_random.Below(3);
    if (when == 0)
    {
        m_restartAt[index] = 0;
        StartProcess(index, kSavePauseMs);
        return "starts again at once";
    }
    if (when == 1 && m_nStep + 2 <= kSteps)
    {
        m_restartAt[index] = m_random.Between(m_nStep + 2, std::min(m_nStep + 4, kSteps));
        return "starts again at step " + std::to_string(m_restartAt[index]);
    }
    return "stays down to the end";
}

// A process that ended may have cut an upload, which then runs again: each
// upload of the steps just before counts once more.
void CSyncModel::CreditCutUploads(DWORD endedProcess)
{
    // What it had begun to send since the step before, and whatever its
    // saved jobs still name: an upload in flight, however long ago it began,
    // may be sent once more by the process that takes the job over.
    std::set<std::string> cut;
    std::vector<ServiceControl::LoggedRequest> requests = Log();
    for (size_t i : UploadIndexes(requests))
        if (i >= m_nLogAtPreviousStep)
        {
            cut.insert(UploadedPath(requests[i]));
            m_unstoredUploads.insert(i);
        }
    for (const std::string& path : SavedJobFiles(ReadHostFile(m_place.cacheUnix + "/Parcelane.xml"), endedProcess))
        cut.insert(path);
    for (const std::string& path : cut)
        ++m_killCredits[path];
    // An upload that reached the server before its process could record it
    // leaves a version that no process here knows as its own: edited again
    // meanwhile, the file is kept twice, and nothing is lost.
    if (!cut.empty())
        Allow(kKeptTwiceBox);
}

std::vector<std::string> CSyncModel::SavedJobFiles(const std::string& catalog, DWORD owner) const
{
    // A cache path "Z:\tmp\...\d1\u2.txt" -> "d1/u2.txt".
    std::string root = "Z:" + m_place.cacheUnix + "/";
    std::replace(root.begin(), root.end(), '/', '\\');
    std::string ownerPrefix = std::to_string(owner) + ":";
    std::vector<std::string> files;
    size_t end = catalog.find("</jobs>");
    for (size_t job = catalog.find("<job ", catalog.find("<jobs")); job < end; job = catalog.find("<job ", job + 1))
    {
        std::string tag = catalog.substr(job, catalog.find('>', job) - job);
        if (owner != 0 && Attribute(tag, "owner").compare(0, ownerPrefix.size(), ownerPrefix) != 0)
            continue;
        size_t jobEnd = catalog.find("</job>", job);
        for (size_t at = catalog.find(" dest=\"", job); at < jobEnd; at = catalog.find(" dest=\"", at + 1))
        {
            std::string dest = Attribute(catalog.substr(at, catalog.find('>', at) - at), "dest");
            if (dest.compare(0, root.size(), root) == 0)
                dest.erase(0, root.size());
            std::replace(dest.begin(), dest.end(), '\\', '/');
            files.push_back(dest);
        }
    }
    return files;
}

void CSyncModel::CloseProcess()
{
    int p = PickProcess();
    DWORD ended = m_processes[p]->ProcessId();
    m_processes[p]->Exit(kCommandTimeoutMs);
    ForgetMoveOutOf(p);
    CreditCutUploads(ended);
    std::string then = Restart(p);
    m_story.push_back("step " + std::to_string(m_nStep) + ": process " + std::to_string(p + 1) +
                      " closes its last window and " + then);
}

bool CSyncModel::StartProcess(int index, int savePauseMs)
{
    // A new process has told nothing yet: what the ended one still had to
    // tell is its own.
    m_processes[index]->Close();
    CollectNotes();
    m_leftOutShown.erase((size_t)index);
    if (m_processes[index]->Start(savePauseMs, kStartTimeoutMs))
        return true;
    Fault("process " + std::to_string(index + 1) + " did not start: " + m_processes[index]->Error());
    return false;
}

void CSyncModel::Tell(int index, const std::vector<std::string>& words)
{
    Ask(index, words);
}

std::string CSyncModel::Ask(int index, const std::vector<std::string>& words)
{
    std::string answer = m_processes[index]->Command(words, kCommandTimeoutMs);
    if (!answer.empty() && answer.compare(0, 5, "error") != 0)
        return answer;
    Fault("process " + std::to_string(index + 1) + " did not obey \"" + words[0] +
          "\": " + (answer.empty() ? "no answer" : answer));
    return "";
}

void CSyncModel::NewLeftOutCause()
{
    ++m_nLeftOutCauses;
    m_nLeftOutCauseStep = m_nStep;
}

void CSyncModel::Allow(const std::string& boxText)
{
    if (boxText == kLeftOutBox)
        NewLeftOutCause();
    if (std::find(m_allowedBoxes.begin(), m_allowedBoxes.end(), boxText) == m_allowedBoxes.end())
        m_allowedBoxes.push_back(boxText);
}

void CSyncModel::CollectNotes()
{
    for (size_t i = 0; i < m_processes.size(); ++i)
        for (const std::string& note : m_processes[i]->TakeNotes())
        {
            std::string who = "process " + std::to_string(i + 1);
            m_story.push_back("    " + who + ": " + note);
            // "box "<caption>": <text>", or the login dialog.
            if (note.compare(0, 16, "the login dialog") == 0)
            {
                if (m_bLoginMayAsk)
                    m_loggedOut.insert((int)i);
                else
                    Fault(who + " asked for the account again, though no connection was cut: " + note);
                continue;
            }
            size_t text = note.find("\": ");
            if (note.compare(0, 4, "box ") != 0 || text == std::string::npos)
                continue;
            std::string shown = note.substr(text + 3);
            bool explained = false;
            for (const std::string& allowed : m_allowedBoxes)
                explained = explained || shown.compare(0, allowed.size(), allowed) == 0;
            if (!explained)
                Fault(who + " showed a box that no step explains: " + note.substr(4));
            CheckReportOnce(i, shown);
        }
}

// A synchronisation tells what it left out once per cause, and each
// conflicted copy once, whichever process met it or finished it: one box
// may name copies that others told already.
void CSyncModel::CheckReportOnce(size_t process, const std::string& shown)
{
    std::string who = "process " + std::to_string(process + 1);
    if (shown.compare(0, strlen(kKeptTwiceBox), kKeptTwiceBox) == 0)
    {
        // "... <path> (yours: <name> (conflicted copy <stamp>).txt) ...":
        // the model's paths have no blanks, and the stamp ends at its ")".
        static const char kYours[] = " (yours: ";
        for (size_t at = shown.find(kYours); at != std::string::npos; at = shown.find(kYours, at + 1))
        {
            size_t pathStart = shown.rfind(' ', at - 1) + 1;
            size_t start = at + strlen(kYours);
            size_t stampEnd = shown.find(')', start);
            std::string copy = shown.substr(pathStart, at - pathStart) + ": " +
                               shown.substr(start, stampEnd == std::string::npos ? stampEnd : stampEnd + 1 - start);
            // Once more for a name the move took off the server, whether
            // its first telling came before the move or after it.
            if (!m_keptTwiceShown.insert(copy).second && !m_keptTwiceRetold.erase(copy))
                Fault(who + " told again of a conflicted copy (" + copy + "): " + shown);
        }
        return;
    }
    if (shown.compare(0, strlen(kLeftOutBox), kLeftOutBox) != 0 && shown.compare(0, strlen(kOlderBox), kOlderBox) != 0)
        return;
    auto last = m_leftOutShown.find(process);
    if (last != m_leftOutShown.end() && last->second.text == shown && last->second.causes == m_nLeftOutCauses &&
        last->second.step != m_nLeftOutCauseStep)
        Fault(who + " told again of the same items left out, with no new cause: " + shown);
    m_leftOutShown[process] = LeftOutShown{shown, m_nLeftOutCauses, m_nStep};
}

// A process whose login dialog was cancelled has no session: the user
// starts it again, as one would.
void CSyncModel::LogInAgain()
{
    for (int i : m_loggedOut)
    {
        if (m_restartAt[i] != 0)
            continue;
        m_processes[i]->Exit(kCommandTimeoutMs);
        ForgetMoveOutOf(i);
        m_story.push_back("step " + std::to_string(m_nStep) + ": process " + std::to_string(i + 1) +
                          ", logged out, is started again");
        StartProcess(i, kSavePauseMs);
    }
    m_loggedOut.clear();
}

std::vector<ServiceControl::LoggedRequest> CSyncModel::Log()
{
    std::vector<ServiceControl::LoggedRequest> requests = ServiceControl::Requests();
    requests.erase(std::remove_if(requests.begin(), requests.end(),
                                  [](const ServiceControl::LoggedRequest& request) {
                                      return request.path.find(kDrainSegment) != std::string::npos;
                                  }),
                   requests.end());
    return requests;
}

void CSyncModel::Excuse(size_t from, const std::string& path, bool below)
{
    m_excused.push_back({from, Log().size(), path, below});
}

std::string CSyncModel::ServerStamp(const std::string& path)
{
    CResourceNode node;
    CResponse response;
    if (!m_place.pOther->GetResourceInfo(path.c_str(), &node, &response))
        return "";
    return std::to_string((long long)node.GetLastModified() + node.GetLastModifiedSecond()) + " " +
           std::to_string((long long)node.GetContentLength64());
}

std::string CSyncModel::CatalogBase(const std::string& path) const
{
    std::map<std::string, std::string> tags = CatalogTags(ReadHostFile(m_place.cacheUnix + "/Parcelane.xml"));
    auto it = tags.find(path);
    if (it == tags.end() || Attribute(it->second, "cachedservertime").empty())
        return "";
    return Attribute(it->second, "cachedservertime") + " " + Attribute(it->second, "cachedserversize");
}

void CSyncModel::Synchronise()
{
    SynchroniseIn(PickProcess());
}

void CSyncModel::SynchroniseIn(int p)
{
    m_story.push_back("step " + std::to_string(m_nStep) + ": process " + std::to_string(p + 1) + ": Synchronize All");
    Tell(p, {"syncall"});
}

void CSyncModel::SyncFolder()
{
    int p = PickProcess();
    std::vector<std::string> folders(m_userFolders.begin(), m_userFolders.end());
    folders.push_back("");
    std::string folder = folders[m_random.Below((int)folders.size())];
    m_story.push_back("step " + std::to_string(m_nStep) + ": process " + std::to_string(p + 1) +
                      ": Synchronize Folder \"" + folder + "\"");
    Tell(p, {"syncfolder", Win(folder)});
}

void CSyncModel::Tick()
{
    int p = PickProcess();
    m_story.push_back("step " + std::to_string(m_nStep) + ": process " + std::to_string(p + 1) +
                      ": the timer's refresh fires");
    Tell(p, {"tick"});
}

void CSyncModel::HandOver()
{
    int p = PickProcess();
    int count = m_random.Between(1, 2);
    std::vector<std::string> words = {"handover"};
    std::string names;
    for (int i = 0; i < count; ++i)
    {
        std::string name = "h" + std::to_string(++m_nNames) + ".txt";
        std::string content = NewContent(name);
        if (!WriteHostFile(m_place.outsideUnix + "/" + name, content))
            Fault("cannot write " + name + " outside the cache");
        ModelFile& file = m_files[name];
        file.versions.push_back({m_nStep, content});
        ++file.writes;
        words.push_back(m_place.outsideWin + "\\" + name);
        names += " " + name;
    }
    m_story.push_back("step " + std::to_string(m_nStep) + ": process " + std::to_string(p + 1) + ": hand-over of" +
                      names);
    Tell(p, words);
}

size_t CSyncModel::LoggedUploadsNow()
{
    return UploadIndexes(Log()).size();
}

void CSyncModel::KillAndRestart()
{
    int p = PickProcess();
    Kill mode = (Kill)m_random.Below(3);
    std::string who = "process " + std::to_string(p + 1);
    ServiceControl::Rule rule;
    rule.times = 1;
    std::string waitFor;
    if (mode == kKillUpload)
    {
        UserCreate();
        rule.method = "PUT";
        rule.route = kUploadRoute;
        rule.action = "delay";
        rule.ms = 1500;
        waitFor = kUploadRoute;
    }
    else if (mode == kKillDownload)
    {
        std::string path = "s" + std::to_string(++m_nNames) + ".txt";
        std::string content = NewContent(path, 4000);
        if (!OtherClientWrite(path, content))
            Fault("the other client could not upload " + path);
        ModelFile& file = m_files[path];
        file.user = false;
        file.versions.push_back({m_nStep, content});
        ++file.writes;
        m_story.push_back("step " + std::to_string(m_nStep) + ": the other client creates " + path +
                          " on the server (v1, " + std::to_string(content.size()) + " bytes)");
        rule.method = "GET";
        rule.route = kDownloadRoute;
        rule.action = "trickle";
        rule.ms = 4;
        waitFor = kDownloadRoute;
    }
    else
    {
        Tell(p, {"savepause", std::to_string(kSlowSavePauseMs)});
        UserCreate();
    }
    if (!rule.route.empty())
        ServiceControl::Script(rule);
    size_t before = Log().size();
    Tell(p, {"syncall"});
    if (!waitFor.empty())
    {
        // Until the held transfer has begun (some process's), at most a while.
        bool begun = false;
        for (int i = 0; i < 200 && !begun; ++i)
        {
            std::vector<ServiceControl::LoggedRequest> requests = Log();
            for (size_t r = before; r < requests.size() && !begun; ++r)
                begun = requests[r].path.compare(0, waitFor.size(), waitFor) == 0;
            if (!begun)
                Sleep(40);
        }
        // A hold that nothing met goes, lest it meet a later step's request.
        if (!begun)
            ServiceControl::Request(rule.method, rule.route + kDrainSegment);
    }
    int delay = m_random.Between(mode == kKillSave ? 100 : 0, mode == kKillSave ? 900 : 500);
    Sleep(delay);
    DWORD ended = m_processes[p]->ProcessId();
    m_processes[p]->Kill();
    ForgetMoveOutOf(p);
    CreditCutUploads(ended);
    const char* const during[] = {"mid-upload", "mid-download", "mid-save"};
    std::string then = Restart(p);
    m_story.push_back("step " + std::to_string(m_nStep) + ": " + who + " is killed " + during[mode] + " (" +
                      std::to_string(delay) + " ms after " +
                      (waitFor.empty() ? "its sync began" : "the transfer began") + ") and " + then);
}

// --- both sides, the folder's own operations, the service's faults ---------

void CSyncModel::BothChange()
{
    std::vector<std::string> files = LiveFiles(true);
    std::string path = files[m_random.Below((int)files.size())];
    Allow(kKeptTwiceBox);
    m_story.push_back("step " + std::to_string(m_nStep) + ": both sides change " + path +
                      " before the next synchronisation:");
    WriteUserFile(path, "edits");
    OtherClientWriteVersion(path, m_random.Below(2) == 0, "changes");
    if (m_random.Below(2))
        Synchronise();
}

void CSyncModel::MovedByModule(const std::string& from, const std::string& to, const std::string& cached,
                               const std::string& held)
{
    ModelFile& old = m_files[from];
    old.live = false;
    bool user = old.user;
    // Both sides' copies went to the new name; one that nobody replaced
    // knowingly comes last, the newest; the server's if both.
    std::vector<std::string> contents;
    for (const std::string* content : {&cached, &held})
        if (!content->empty() && std::find(contents.begin(), contents.end(), *content) == contents.end())
            contents.push_back(*content);
    std::stable_partition(contents.begin(), contents.end(),
                          [&](const std::string& content) { return m_superseded.count(content) != 0; });
    if (contents.empty())
        contents.push_back(old.versions.back().content);
    ModelFile& moved = m_files[to];
    moved.user = user;
    moved.live = true;
    for (const std::string& content : contents)
        moved.versions.push_back({m_nStep, content, from});
    ++moved.writes; // a change not yet uploaded goes up under the new name
}

void CSyncModel::ModuleRename()
{
    int p = PickProcess();
    std::vector<std::string> files = LiveFiles(true);
    std::string from = files[m_random.Below((int)files.size())];
    std::string folder = Folder(from);
    std::string name = "u" + std::to_string(++m_nNames) + ".txt";
    std::string to = folder.empty() ? name : folder + "/" + name;
    // Not yet on the server: the rename is refused; an upload queued
    // before finds the file gone.
    Allow("Couldn't rename the folder");
    Allow(kUploadVanishedBox);
    std::string cached = CachedVersion(from), held;
    ServerContent(from, held);
    size_t before = Log().size();
    std::string answer = Ask(p, {"rename", Win(from), name});
    Excuse(before, from);
    m_story.push_back("step " + std::to_string(m_nStep) + ": process " + std::to_string(p + 1) +
                      ": the folder renames " + from + " to " + to + ": " + answer);
    if (answer == "renamed")
        MovedByModule(from, to, cached, held);
}

void CSyncModel::ModuleMove()
{
    int p = PickProcess();
    std::vector<std::string> files = LiveFiles(true);
    std::string from = files[m_random.Below((int)files.size())];
    std::vector<std::string> folders = UserFolders();
    folders.push_back("");
    folders.erase(std::remove(folders.begin(), folders.end(), Folder(from)), folders.end());
    if (folders.empty())
    {
        ModuleRename();
        return;
    }
    std::string folder = folders[m_random.Below((int)folders.size())];
    std::string name = Leaf(from);
    std::string to = folder.empty() ? name : folder + "/" + name;
    auto there = m_files.find(to);
    if (there != m_files.end() && there->second.live)
        return; // the refusal is the module's own test's
    Allow("Unable to move file");
    Allow(kUploadVanishedBox);
    std::string cached = CachedVersion(from), held;
    ServerContent(from, held);
    size_t before = Log().size();
    Ask(p, {"move", Win(from), Win(folder)});
    Excuse(before, from);
    struct stat info;
    bool moved = stat((m_place.cacheUnix + "/" + to).c_str(), &info) == 0;
    m_story.push_back("step " + std::to_string(m_nStep) + ": process " + std::to_string(p + 1) + ": the folder moves " +
                      from + " into \"" + folder + "\": " + (moved ? "moved" : "not moved"));
    if (moved)
        MovedByModule(from, to, cached, held);
}

void CSyncModel::ModuleDelete()
{
    int p = PickProcess();
    std::vector<std::string> files = LiveFiles(true);
    std::string path = files[m_random.Below((int)files.size())];
    std::string cached = ReadHostFile(m_place.cacheUnix + "/" + path);
    std::string held;
    ServerContent(path, held);
    // A pass may have brought the server's version down without having
    // saved what it took yet: the catalogue still says the copy is older.
    std::string stamp = ServerStamp(path);
    bool notTaken = !stamp.empty() && CatalogBase(path) != stamp;
    Allow(kUploadVanishedBox);
    size_t before = Log().size();
    Ask(p, {"delete", Win(path)});
    Excuse(before, path);
    struct stat info;
    bool gone = stat((m_place.cacheUnix + "/" + path).c_str(), &info) != 0;
    // The other client's version that the cache does not hold was never
    // seen here: the delete leaves the file on both sides and says so.
    // So is this computer's own upload that a kill cut or that runs beside
    // the delete: the catalogue has not taken its version yet.
    std::vector<ServiceControl::LoggedRequest> requests = Log();
    bool uploading = m_killCredits.count(path) || UploadLogged(requests, path, m_stepLogStart.back(), requests.size());
    bool unseen = !gone && ((!held.empty() && held != cached && !WrittenHere(path, held)) || uploading || notTaken);
    if (unseen)
        Allow(std::string(kNotDeletedBox) + " " + Leaf(path));
    m_story.push_back("step " + std::to_string(m_nStep) + ": process " + std::to_string(p + 1) +
                      ": the folder deletes " + path + ": " +
                      (gone           ? "deleted"
                       : unseen       ? "it stays (the server holds a version this computer has not seen)"
                       : held.empty() ? "it stays (the server had none to delete)"
                                      : "it stays"));
    if (!gone)
        return;
    // The user deleted the file as the folder showed it, and the server's.
    m_superseded.insert(cached);
    m_superseded.insert(held);
    m_files[path].live = false;
}

void CSyncModel::ModuleShare()
{
    int p = PickProcess();
    std::vector<std::string> files = LiveFiles(true);
    std::string path = files[m_random.Below((int)files.size())];
    Allow("Share resource failed"); // not on the server yet
    std::string answer = Ask(p, {"share", Win(path), kPartner});
    m_story.push_back("step " + std::to_string(m_nStep) + ": process " + std::to_string(p + 1) + ": shares " + path +
                      " with " + kPartner + ": " + answer);
    if (answer == "shared" && !m_shared.count(path))
        m_shared[path] = m_nStep;
}

// --- a move out of the folder ----------------------------------------------

void CSyncModel::ModuleMoveOut()
{
    // An item the cache shows now: a file (the user's or the other
    // client's), or a folder with files.
    std::vector<std::string> files, folders;
    struct stat info;
    for (const auto& item : m_files)
        if (item.second.live && item.first[0] != 'h' && (m_strLocked.empty() || Folder(item.first) != m_strLocked) &&
            stat((m_place.cacheUnix + "/" + item.first).c_str(), &info) == 0)
            files.push_back(item.first);
    std::set<std::string> candidates(m_userFolders.begin(), m_userFolders.end());
    candidates.insert("sf");
    for (const std::string& folder : candidates)
        if (folder != m_strLocked && !CollectHostFiles(m_place.cacheUnix + "/" + folder).empty())
            folders.push_back(folder);
    if (files.empty() && folders.empty())
        return;
    bool folder = files.empty() || (!folders.empty() && m_moveRandom.Below(3) == 0);
    const std::vector<std::string>& from = folder ? folders : files;
    std::string item = from[m_moveRandom.Below((int)from.size())];
    int p = MoveOutProcess();
    // A cut is settled by the paste, a drag by the view after the drop.
    bool cut = m_moveRandom.Below(2) == 0;
    Allow(kNotCachedBox);
    // The data object's making and the target's reading open the cache
    // copies: a download meanwhile leaves the file out as in use, and says so.
    Allow(kLeftOutBox);
    std::string answer = Ask(p, {"offer", Win(item), folder ? "folder" : "file"});
    m_story.push_back("step " + std::to_string(m_nStep) + ": process " + std::to_string(p + 1) + ": the user " +
                      (cut ? "cuts" : "drags") + " the " + (folder ? "folder " : "file ") + item +
                      " out of the folder: " + (answer.empty() ? "no answer" : answer));
    if (answer.compare(0, 8, "offered ") != 0)
        return;
    m_moveOut = MoveOut();
    m_moveOut.process = p;
    m_moveOut.id = answer.substr(8);
    m_moveOut.item = item;
    m_moveOut.folder = folder;
    m_moveOut.paste = cut;
    // Read and settled now, or some steps later, while the other steps run.
    m_moveOut.takeAt = std::min(kSteps, m_nStep + m_moveRandom.Below(3));
    m_moveOut.settleAt = std::min(kSteps, m_moveOut.takeAt + m_moveRandom.Below(2));
    AdvanceMoveOut(false);
}

int CSyncModel::MoveOutProcess()
{
    std::vector<int> running = RunningProcesses();
    return running[m_moveRandom.Below((int)running.size())];
}

void CSyncModel::AdvanceMoveOut(bool bNow)
{
    if (m_moveOut.process >= 0 && !m_moveOut.taken && (bNow || m_nStep >= m_moveOut.takeAt))
    {
        if (!bNow)
            MeanwhileMoveOut();
        if (m_moveOut.process >= 0)
            TakeMoveOut();
    }
    if (m_moveOut.process >= 0 && m_moveOut.taken && (bNow || m_nStep >= m_moveOut.settleAt))
    {
        if (!bNow)
            MeanwhileMoveOut();
        if (m_moveOut.process >= 0)
            SettleMoveOut();
    }
}

void CSyncModel::MeanwhileMoveOut()
{
    std::vector<std::string> inside, users;
    for (const auto& item : m_files)
    {
        bool below = item.first == m_moveOut.item || (m_moveOut.folder && Folder(item.first) == m_moveOut.item);
        if (item.second.live && below && (m_strLocked.empty() || Folder(item.first) != m_strLocked))
        {
            inside.push_back(item.first);
            if (item.second.user)
                users.push_back(item.first);
        }
    }
    // Mostly nothing: a move that nothing disturbs must go through too.
    int what = m_moveRandom.Below(6);
    if (what == 1 && !inside.empty())
    {
        std::string path = inside[m_moveRandom.Below((int)inside.size())];
        Allow(kKeptTwiceBox); // the user may have changed it too
        OtherClientWriteVersion(path, m_moveRandom.Below(2) == 0, "changes");
    }
    else if (what == 2)
        SynchroniseIn(MoveOutProcess());
    else if (what == 3 && !users.empty())
    {
        // A pass moves the user's edit aside while the move is under way.
        std::string path = users[m_moveRandom.Below((int)users.size())];
        Allow(kKeptTwiceBox);
        m_story.push_back("step " + std::to_string(m_nStep) + ": both sides change " + path + ":");
        WriteUserFile(path, "edits");
        OtherClientWriteVersion(path, m_moveRandom.Below(2) == 0, "changes");
        SynchroniseIn(MoveOutProcess());
    }
}

void CSyncModel::TakeMoveOut()
{
    MoveOut& move = m_moveOut;
    std::string name = "target" + std::to_string(++m_nTargets);
    move.targetUnix = m_place.outsideUnix + "/" + name;
    move.targetWin = m_place.outsideWin + "\\" + name;
    mkdir(move.targetUnix.c_str(), 0777);
    bool idList = m_moveRandom.Below(2) == 0;
    std::string answer = Ask(move.process, {"take", move.id, move.targetWin, idList ? "idlist" : "contents"});
    if (sscanf(answer.c_str(), "took %d of %d", &move.read, &move.described) != 2)
        Fault("process " + std::to_string(move.process + 1) + " answered the target's reading with \"" + answer + "\"");
    move.taken = true;
    m_story.push_back("step " + std::to_string(m_nStep) + ": the target reads " + move.item +
                      (idList ? " (after the item list)" : "") + ": " + answer);
}

void CSyncModel::SettleMoveOut()
{
    MoveOut& move = m_moveOut;
    std::string name = Leaf(move.item);
    Allow(std::string(kStayBox) + " " + name);
    Allow(std::string(kChangedHereBox) + " " + name);
    if (move.read < move.described)
        Allow(kNotMovedBox);
    // An upload queued before finds its file gone, or its folder.
    Allow(kUploadVanishedBox);
    if (move.folder)
    {
        Allow(kFolderGoneBox);
        Allow(kFolderUnlistedBox);
    }
    size_t before = Log().size();
    std::string answer = Ask(move.process, {"settle", move.id, move.paste ? "paste" : "drop"});
    Excuse(before, move.item, true);
    std::vector<ServiceControl::LoggedRequest> requests = Log();
    // What the target received counts as kept where the move deleted it on
    // the server; the rest must still be where it was.
    std::string parent = Folder(move.item);
    std::string received;
    for (const auto& file : CollectHostFiles(move.targetUnix))
    {
        std::string path = parent.empty() ? file.first : parent + "/" + file.first;
        bool deleted = false;
        for (size_t i = before; i < requests.size(); ++i)
            for (const char* route : {"/APIServer/authz/deletefile", "/APIServer/authz/deletefolder"})
                if (requests[i].path.compare(0, strlen(route), route) == 0)
                {
                    std::string named = NamedPath(requests[i], route);
                    deleted = deleted || named == path || path.compare(0, named.size() + 1, named + "/") == 0;
                }
        std::string held;
        struct stat info;
        bool cached = stat((m_place.cacheUnix + "/" + path).c_str(), &info) == 0;
        bool gone = deleted && !ServerContent(path, held) && !cached;
        if (gone)
        {
            m_delivered.insert(file.second);
            if (m_files.count(path))
                m_files[path].live = false;
        }
        // A file the cache held no server version of stays in the folder the
        // move took from the server: its upload is refused for want of the
        // folder and goes again once a pass has made it.
        if (deleted && cached)
            ++m_killCredits[path];
        // Its shares went with the server's file; what goes up again is a new one.
        if (deleted)
            m_shared.erase(path);
        std::string base = ConflictBase(path);
        // A conflicted copy the move took off the server may be made again
        // under its name by the next conflict of its file within the same
        // second: that is another copy, told anew.
        if (deleted && !base.empty())
        {
            std::string leaf = Leaf(path);
            m_keptTwiceRetold.insert(Win(base) + ": " +
                                     leaf.substr(0, leaf.find(')', leaf.find(" (conflicted copy ")) + 1));
        }
        received += " " + path + " = " + VersionName(base.empty() ? path : base, file.second) +
                    (gone                ? " (deleted);"
                     : deleted && cached ? " (gone from the server, stays in the cache);"
                                         : " (stays);");
    }
    m_story.push_back("step " + std::to_string(m_nStep) + ": the target settles the move of " + move.item + " (" +
                      (move.paste ? "a paste that reports a move" : "a drag that ended in a move") + "): " + answer +
                      "; it received:" + (received.empty() ? " nothing" : received));
    move.process = -1;
}

void CSyncModel::ForgetMoveOutOf(int process)
{
    if (m_moveOut.process != process)
        return;
    m_story.push_back("step " + std::to_string(m_nStep) + ": the move of " + m_moveOut.item + " goes with process " +
                      std::to_string(process + 1) + ", unsettled");
    m_moveOut.process = -1;
}

void CSyncModel::ServerFault()
{
    struct Kind
    {
        const char* what;
        const char* method;
        const char* route;
        const char* action;
        int status;
        const char* body;
    };
    static const Kind kKinds[] = {
        {"refuses the next upload: storage full", "PUT", kUploadRoute, "reply", 507, kFullBody},
        {"answers the next upload with 500", "PUT", kUploadRoute, "reply", 500, kErrorBody},
        {"cuts the next upload's connection mid-body", "PUT", kUploadRoute, "cut", 200, ""},
        {"answers the next download with 500", "GET", kDownloadRoute, "reply", 500, kErrorBody},
        {"drops the next download's connection", "GET", kDownloadRoute, "drop", 200, ""},
        {"answers the next listing with 500", "GET", kListRoute, "reply", 500, kErrorBody},
        {"drops the next listing's connection", "GET", kListRoute, "drop", 200, ""},
        {"loses a file between the listing and its download (another client deletes it)", "GET", kDownloadRoute,
         "remove", 200, ""},
    };
    const Kind& kind = kKinds[m_random.Below((int)(sizeof kKinds / sizeof kKinds[0]))];
    int p = PickProcess();
    bool upload = kind.route == kUploadRoute;
    std::string downloaded; // the other client's new file that the next download fetches
    if (upload)
    {
        Allow(kUploadFailedBox);
        if (!LiveFiles(true).empty() && m_random.Below(2))
            UserEdit();
        else
            UserCreate();
    }
    else
    {
        // A listing that fails for want of a connection logs the session
        // out; a download's failure is that file's alone.
        if (strcmp(kind.action, "drop") == 0 && kind.route == kListRoute)
            m_bLoginMayAsk = true;
        // A hand-over's upload looks up its folder before it sends: that
        // look-up may be the listing that fails, and the upload stops there.
        if (kind.route == kListRoute)
        {
            std::vector<ServiceControl::LoggedRequest> requests = Log();
            for (const auto& item : m_files)
                if (item.first[0] == 'h' && !UploadLogged(requests, item.first, 0, requests.size()))
                {
                    Allow(kUploadFailedBox);
                    m_refused.insert(item.first);
                }
        }
        if (kind.route == kDownloadRoute)
        {
            downloaded = "s" + std::to_string(++m_nNames) + ".txt";
            OtherClientWriteVersion(downloaded, false, "creates");
            Allow(kLeftOutBox);
            Allow(kOlderBox);
        }
    }
    // The cache root is named after the user.
    std::string user = Leaf(m_place.cacheUnix);
    bool remove = strcmp(kind.action, "remove") == 0;
    std::string route = remove ? std::string(kind.route) + "/" + user + "/" + downloaded : kind.route;
    ServiceControl::Rule rule;
    rule.method = kind.method;
    rule.route = route;
    rule.action = kind.action;
    rule.status = kind.status;
    rule.body = remove ? user + ":" + downloaded : kind.body;
    rule.times = 1;
    rule.bytes = m_random.Between(1, 48);
    size_t before = Log().size();
    ServiceControl::Script(rule);
    m_story.push_back("step " + std::to_string(m_nStep) + ": the service " + kind.what + "; process " +
                      std::to_string(p + 1) + ": Synchronize All");
    Tell(p, {"syncall"});
    // Until a request met it; a fault nobody met goes, lest it hit the
    // other client or the checks.
    for (DWORD waited = 0;; waited += 50)
    {
        std::vector<ServiceControl::LoggedRequest> requests = Log();
        size_t met = requests.size();
        // The request the service says met it: of two uploads at once, the
        // first logged need not be the one the rule hit.
        for (size_t r = before; r < requests.size() && met == requests.size(); ++r)
            if (requests[r].method == kind.method && requests[r].path.compare(0, route.size(), route) == 0 &&
                requests[r].scripted == kind.action)
                met = r;
        if (met < requests.size())
        {
            if (upload)
            {
                ++m_killCredits[UploadedPath(requests[met])]; // it goes up again
                m_refused.insert(UploadedPath(requests[met]));
                m_unstoredUploads.insert(met);
            }
            m_story.push_back("    it met the request " + requests[met].method + " " + Decode(requests[met].path));
            // The request may have been logged before the rule was in place,
            // and missed it: what it left goes now, as if that request had
            // met it, lest a later one meet it.
            ServiceControl::Request(kind.method, route + kDrainSegment);
            if (remove)
                ForgetRemoved(downloaded);
            if (kind.route == kDownloadRoute)
                CheckSessionKept(p, kind.what);
            return;
        }
        if (waited >= kFaultWaitMs)
            break;
        Sleep(50);
    }
    ServiceControl::Request(kind.method, route + kDrainSegment);
    m_story.push_back("    no request met it in time; the test used it up");
    // The request that used it up met it too: the file is gone.
    if (remove)
        ForgetRemoved(downloaded);
}

// Deleted knowingly, as by the other client.
void CSyncModel::ForgetRemoved(const std::string& path)
{
    for (const Version& version : m_files[path].versions)
        m_superseded.insert(version.content);
    m_files[path].live = false;
}

// A fault of one file's download leaves the session as it was: once the
// pass has ended, the process is still logged in.
void CSyncModel::CheckSessionKept(int p, const std::string& what)
{
    if (Ask(p, {"idle"}).empty())
        return;
    std::string answer = Ask(p, {"session"});
    if (answer != "logged in")
        Fault("process " + std::to_string(p + 1) + " lost its session after the service " + what + ": " + answer);
}

void CSyncModel::LockFolder()
{
    std::vector<std::string> folders = UserFolders();
    std::string folder = folders[m_random.Below((int)folders.size())];
    std::vector<std::string> inside = LiveFiles(true, folder + "/");
    int p = PickProcess();
    Allow(kLeftOutBox);
    Allow(kOlderBox);
    Allow(kKeptTwiceBox);
    LockHostFolder(m_place.cacheUnix + "/" + folder, true, m_lockedModes);
    m_strLocked = folder;
    m_nUnlockAt = m_nStep + m_random.Between(1, 3);
    m_story.push_back("step " + std::to_string(m_nStep) + ": the cache folder " + folder +
                      " cannot be written (until step " + std::to_string(m_nUnlockAt) + "); then:");
    // A change on the server that the cache cannot take.
    OtherClientWriteVersion(inside[m_random.Below((int)inside.size())], m_random.Below(2) == 0, "changes");
    m_story.push_back("step " + std::to_string(m_nStep) + ": process " + std::to_string(p + 1) + ": Synchronize All");
    Tell(p, {"syncall"});
}

void CSyncModel::UnlockFolder()
{
    // What the lock left out comes down now: the report of the rest changes.
    NewLeftOutCause();
    LockHostFolder(m_place.cacheUnix + "/" + m_strLocked, false, m_lockedModes);
    m_story.push_back("step " + std::to_string(m_nStep) + ": the cache folder " + m_strLocked +
                      " can be written again");
    m_strLocked.clear();
    m_lockedModes.clear();
}

// --- settling and checking ---------------------------------------------------

bool CSyncModel::Settle()
{
    AdvanceMoveOut(true);
    CollectNotes();
    m_nLogAtSettle = Log().size();
    std::vector<int> running = RunningProcesses();
    int first = running[0];
    // A synchronisation that met a server failure ends its session, and
    // queued jobs wait for the next one: the user opens the folder again.
    m_story.push_back("settle: every running process opened again, idle, its timer fires, idle again; then "
                      "process " +
                      std::to_string(first + 1) + " synchronises all twice");
    for (const char* command : {"open", "idle", "tick", "idle"})
    {
        for (int i : running)
        {
            std::string answer = m_processes[i]->Command({command}, kIdleTimeoutMs);
            if (answer.empty() || answer.compare(0, 5, "error") == 0)
            {
                Fault("process " + std::to_string(i + 1) + " did not obey \"" + command +
                      "\" at the end: " + (answer.empty() ? "no answer" : answer));
                return false;
            }
        }
    }
    for (int round = 0; round < 2; ++round)
    {
        Tell(first, {"syncall"});
        if (m_processes[first]->Command({"idle"}, kIdleTimeoutMs) != "idle")
        {
            Fault("process " + std::to_string(first + 1) + " did not become idle after its synchronisation");
            return false;
        }
    }
    for (int i : running)
        if (m_processes[i]->Command({"idle"}, kIdleTimeoutMs) != "idle")
            Fault("process " + std::to_string(i + 1) + " did not become idle");
    CollectNotes();
    return m_faults.empty();
}

void CSyncModel::Check()
{
    std::map<std::string, std::string> server, cache;
    std::set<std::string> serverFolders;
    std::string failure;
    if (!ListServerTree(m_place.pOther, m_place.hostTemp, server, serverFolders, failure))
        Fault("the server's listing failed:" + failure);
    cache = CollectHostFiles(m_place.cacheUnix);
    std::map<std::string, std::string> expected; // what the catalogue should list
    for (const auto& item : server)
        expected[item.first] = std::to_string(item.second.size());
    for (const std::string& folder : serverFolders)
        expected[folder] = "";
    CheckVersionsKept(server, cache);
    CheckFolders(serverFolders);
    CheckShares();
    // For the report: what each side holds at the end.
    for (int side = 0; side < 2; ++side)
    {
        std::string line = side ? "the cache holds:" : "the server holds:";
        for (const auto& item : side ? cache : server)
            if (!IsModuleFile(item.first))
            {
                std::string base = ConflictBase(item.first);
                line += " " + item.first + " = " + VersionName(base.empty() ? item.first : base, item.second) + ";";
            }
        m_endState.push_back(line);
    }
    CheckCaseTwins(server, cache, expected);

    // Every file the user wrote: its newest version on the server and in
    // the cache. One deleted or renamed away may come back, but only as one
    // of its own versions. What the other client deleted is gone.
    for (const auto& item : m_files)
    {
        const std::string& path = item.first;
        const ModelFile& file = item.second;
        // A hand-over whose upload the service refused is told in a box and
        // goes from the cache: its original is still where the user had it.
        if (path[0] == 'h' && m_refused.count(path) && !server.count(path) && !cache.count(path))
            continue;
        auto onServer = server.find(path);
        auto inCache = cache.find(path);
        std::string newest = "v" + std::to_string(file.versions.size());
        const std::string& content = file.versions.back().content;
        if (file.live)
        {
            // Where present, the newest; present on both sides, under its
            // name or under one it was renamed from.
            // Where both sides changed it, the version that nobody replaced
            // knowingly may stand under the name: the other is kept beside it.
            // An upload cut by a kill may have stored its version without
            // the module learning so: at its next upload it cannot tell that
            // version from another machine's, and keeps both. So may an edit
            // of a copy whose base the catalogue did not have. Any of the
            // file's versions may then stand under the name, the newest
            // kept beside it on both sides.
            bool newestBeside = false;
            if (m_killCredits.count(path) || m_mayKeepBeside.count(path))
                for (int side = 0; side < 2; ++side)
                {
                    bool found = false;
                    for (const auto& held : side ? cache : server)
                        found = found || (ConflictBase(held.first) == path && held.second == content);
                    newestBeside = side == 0 ? found : newestBeside && found;
                }
            auto standing = [&](const std::string& held) {
                if (held == content)
                    return true;
                for (const Version& version : file.versions)
                    if (version.content == held)
                        return newestBeside || !m_superseded.count(held);
                return false;
            };
            std::vector<std::string> names = NamesOfNewest(path);
            bool held[2] = {false, false};
            for (const std::string& name : names)
            {
                held[0] = held[0] || (server.count(name) &&
                                      (server.at(name) == content || (name == path && standing(server.at(name)))));
                held[1] = held[1] || (cache.count(name) &&
                                      (cache.at(name) == content || (name == path && standing(cache.at(name)))));
            }
            std::string also = names.size() > 1 ? " under any of its names" : "";
            if (onServer != server.end() && !standing(onServer->second))
                Fault(path + ": the server holds " + VersionName(path, onServer->second) + ", not the newest " +
                      newest);
            else if (!held[0])
                Fault(path + ": its newest " + newest + " is not on the server" + also);
            if (inCache != cache.end() && !standing(inCache->second))
                Fault(path + ": the cache holds " + VersionName(path, inCache->second) + ", not the newest " + newest);
            else if (!held[1])
                Fault(path + ": its newest " + newest + " is not in the cache" + also);
        }
        else
        {
            // Gone: what remains of it must be one of the user's own versions,
            // or the empty file that each of the user's writes (truncate,
            // then write) passes through, which an upload may have caught.
            const std::string* sides[2] = {onServer != server.end() ? &onServer->second : nullptr,
                                           inCache != cache.end() ? &inCache->second : nullptr};
            for (int side = 0; side < 2; ++side)
            {
                if (sides[side] && !(file.user && (sides[side]->empty() || VersionName(path, *sides[side])[0] == 'v')))
                    Fault(path + ": deleted" + (file.user ? " or renamed away by the user" : " by the other client") +
                          ", yet " + (side ? "the cache" : "the server") + " holds " + VersionName(path, *sides[side]));
            }
        }
        server.erase(path);
        cache.erase(path);
    }
    // A conflicted copy holds a version that someone wrote (the folder it
    // lies in may have been renamed since).
    auto keptTwice = [&](const std::pair<const std::string, std::string>& item) {
        if (ConflictBase(item.first).empty())
            return false;
        for (const auto& other : m_files)
            for (const Version& version : other.second.versions)
                if (version.content == item.second)
                    return true;
        return false;
    };
    for (const auto& item : server)
        if (!keptTwice(item))
            Fault("the server holds " + item.first + ", which nobody wrote (" + std::to_string(item.second.size()) +
                  " bytes)");
    for (const auto& item : cache)
        if (!IsModuleFile(item.first) && !keptTwice(item))
            Fault("the cache holds " + item.first + ", which nobody wrote (" + std::to_string(item.second.size()) +
                  " bytes)");

    // The catalogue lists what the server lists, and holds no saved job.
    std::string catalog = ReadHostFile(m_place.cacheUnix + "/Parcelane.xml");
    bool hasJobs = false;
    std::map<std::string, std::string> listed = CatalogItems(catalog, hasJobs);
    for (const auto& item : expected)
    {
        auto it = listed.find(item.first);
        if (it == listed.end())
            Fault("the catalogue lacks " + item.first + ", which the server lists");
        else if (it->second != item.second)
            Fault("the catalogue gives " + item.first + " the size " + it->second + ", the server " + item.second);
    }
    for (const auto& item : listed)
        if (!expected.count(item.first))
            Fault("the catalogue lists " + item.first + ", which the server does not");
    if (hasJobs)
    {
        std::string names;
        for (const std::string& name : SavedJobFiles(catalog))
            names += " " + name;
        Fault("saved jobs are left in the catalogue, for:" + names);
    }

    // No file uploaded more often than it changed (a killed upload may run
    // once more).
    std::map<std::string, int> uploads;
    std::map<std::string, std::string> when;
    std::map<std::string, size_t> lastUpload;
    std::vector<ServiceControl::LoggedRequest> requests = Log();
    for (size_t i : UploadIndexes(requests))
    {
        std::string path = UploadedPath(requests[i]);
        ++uploads[path];
        lastUpload[path] = i;
        when[path] += (when[path].empty() ? "" : ", ") + StepOfRequest(i);
    }
    // A folder taken off the server (a move out, a rename) takes the file
    // with it, or refuses its upload for want of the folder: the file that
    // stays in the cache goes up once more.
    std::map<std::string, int> folderCredits;
    for (size_t i = 0; i < requests.size(); ++i)
        for (const char* route : {"/APIServer/authz/deletefolder", "/APIServer/authz/movefolder"})
        {
            if (requests[i].path.compare(0, strlen(route), route) != 0)
                continue;
            std::string folder = NamedPath(requests[i], route) + "/";
            for (const auto& upload : lastUpload)
                if (upload.first.compare(0, folder.size(), folder) == 0 && i < upload.second)
                    ++folderCredits[upload.first];
        }
    for (const auto& item : uploads)
    {
        auto file = m_files.find(item.first);
        // The other client's one write of a name in other letter case.
        int changes = file == m_files.end()
                          ? (ConflictBase(item.first).empty() && !m_caseTwins.count(item.first) ? 0 : 1)
                          : file->second.writes;
        auto credit = m_killCredits.find(item.first);
        int allowed = changes + (credit == m_killCredits.end() ? 0 : credit->second) + folderCredits[item.first];
        if (item.second > allowed)
            Fault(item.first + ": uploaded " + std::to_string(item.second) + " times for " + std::to_string(changes) +
                  " changes" + (allowed > changes ? " and uploads cut short, refused or taken with a folder" : "") +
                  " (" + when[item.first] + ")");
    }
    CheckServerAlwaysHeld();
}

// Whether the other client's version arrived while an upload of the name,
// begun before it, was still on its way, and nothing of the module's sent,
// deleted or moved the name after: the server took the upload that ended
// last, which no client can keep from replacing what arrived meanwhile
// (the service has no conditional upload).
bool CSyncModel::LostToAnUploadInFlight(const std::string& path, const Version& version,
                                        const std::vector<ServiceControl::LoggedRequest>& requests) const
{
    if (version.byUser || version.writeTo == 0)
        return false;
    bool begunBefore = false;
    for (size_t i : UploadIndexes(requests))
    {
        if (UploadedPath(requests[i]) != path)
            continue;
        if (i < version.writeFrom)
            begunBefore = true;
        else if (i >= version.writeTo)
            return false;
    }
    for (size_t i = version.writeTo; i < requests.size(); ++i)
        for (const char* route : kRemovingRoutes)
            if (requests[i].path.compare(0, strlen(route), route) == 0 && NamedPath(requests[i], route) == path)
                return false;
    return begunBefore;
}

// Whether the user's version was on its way up while the other client
// replaced the file: the last upload of the name before the other client
// read the server sent its size, after the user wrote it, and no kill or
// fault cut it. The other client's read came before that upload arrived,
// and its write went over it: the other client's doing, which no client can
// keep from happening (the service has no conditional upload); the module,
// which saw its own upload stored, then takes the newer version.
bool CSyncModel::ReplacedDuringItsUpload(const std::string& path, const Version& version,
                                         const std::vector<ServiceControl::LoggedRequest>& requests) const
{
    auto file = m_files.find(path);
    if (!version.byUser || file == m_files.end())
        return false;
    std::vector<size_t> uploads = UploadIndexes(requests);
    for (const Version& other : file->second.versions)
    {
        if (other.byUser || other.writeTo == 0 || other.writeFrom < version.logAt)
            continue;
        size_t last = requests.size();
        for (size_t i : uploads)
            if (i < other.writeFrom && UploadedPath(requests[i]) == path)
                last = i;
        if (last == requests.size() || last < version.logAt || m_unstoredUploads.count(last))
            continue;
        size_t at = ("&" + requests[last].query).find("&filesize=");
        if (at != std::string::npos &&
            strtoull(requests[last].query.c_str() + at + 9, NULL, 10) == version.content.size())
            return true;
    }
    return false;
}

// Whether the other client's version arrived after the last listing of its
// folder and before the next upload of the name that is not its own: that
// upload's look-up, the last check before it sends, saw the server without
// it, and the upload went over it. No client can keep that from happening
// (the service has no conditional upload); a listing after the version
// arrived would have shown it, and is not excused.
bool CSyncModel::SentOverAfterALookUp(const std::string& path, const Version& version,
                                      const std::vector<ServiceControl::LoggedRequest>& requests) const
{
    if (version.byUser || version.writeTo == 0)
        return false;
    size_t own = requests.size();
    for (size_t i : UploadIndexes(requests))
        if (i >= version.writeFrom && i < version.writeTo && UploadedPath(requests[i]) == path)
            own = i;
    std::string folder = Folder(path);
    const size_t kNone = requests.size();
    size_t lastListing = kNone;
    for (size_t i = 0; i < requests.size(); ++i)
    {
        const ServiceControl::LoggedRequest& request = requests[i];
        size_t routeEnd = strlen(kListRoute);
        if (request.method == "GET" && request.path.compare(0, routeEnd, kListRoute) == 0 &&
            (request.path.size() == routeEnd || request.path[routeEnd] == '/') &&
            NamedPath(request, kListRoute) == folder)
            lastListing = i;
        else if (i >= version.writeFrom && i != own && request.method == "PUT" &&
                 request.path.compare(0, strlen(kUploadRoute), kUploadRoute) == 0 && UploadedPath(request) == path)
            return lastListing != kNone && lastListing < version.writeTo;
    }
    return false;
}

void CSyncModel::CheckVersionsKept(const std::map<std::string, std::string>& serverFiles,
                                   const std::map<std::string, std::string>& cacheFiles)
{
    std::vector<ServiceControl::LoggedRequest> requests = Log();
    // Every version that nobody replaced or deleted knowingly is on both
    // sides, under whatever name: a conflicted copy counts, and so does a
    // name that a rename gave it.
    std::set<std::string> onServer, inCache, told;
    for (const auto& item : serverFiles)
        onServer.insert(item.second);
    for (const auto& item : cacheFiles)
        inCache.insert(item.second);
    for (const auto& item : m_files)
    {
        for (size_t i = 0; i < item.second.versions.size(); ++i)
        {
            const Version& version = item.second.versions[i];
            if (m_superseded.count(version.content) || !told.insert(version.content).second)
                continue;
            // Moved out: the target holds these very bytes.
            if (m_delivered.count(version.content))
                continue;
            if (item.first[0] == 'h' && m_refused.count(item.first)) // its original is kept outside
                continue;
            bool server = onServer.count(version.content) != 0, cache = inCache.count(version.content) != 0;
            if (server && cache)
                continue;
            // The cache holds the name in other letter case instead: this
            // one is left out, and told.
            if (server && !cache && LeftOutForItsTwin(item.first, version.content, serverFiles, cacheFiles))
                continue;
            // Gone by a race that no client can win: said at the end.
            std::string which =
                item.first + ": its v" + std::to_string(i + 1) + " (step " + std::to_string(version.step) + ") ";
            const char* race = NULL;
            if (!server && !cache)
            {
                if (LostToAnUploadInFlight(item.first, version, requests))
                    race = "arrived during an upload begun before it, which replaced it";
                else if (ReplacedDuringItsUpload(item.first, version, requests))
                    race = "went up while the other client replaced the file, which went over it";
                else if (SentOverAfterALookUp(item.first, version, requests))
                    race = "arrived between an upload's look-up and its send, which went over it";
            }
            if (race)
            {
                m_endState.push_back(which + race);
                continue;
            }
            Fault(which + "is lost: nobody replaced or deleted it, yet " +
                  (!server && !cache ? "neither the server nor the cache"
                   : server          ? "the cache"
                                     : "the server") +
                  " holds it under any name");
        }
    }
}

bool CSyncModel::LeftOutForItsTwin(const std::string& path, const std::string& content,
                                   const std::map<std::string, std::string>& server,
                                   const std::map<std::string, std::string>& cache)
{
    auto held = server.find(path);
    if (held == server.end() || held->second != content || cache.count(path))
        return false;
    for (const auto& item : cache)
        if (item.first != path && strcasecmp(item.first.c_str(), path.c_str()) == 0)
            return true;
    return false;
}

void CSyncModel::CheckCaseTwins(std::map<std::string, std::string>& server, std::map<std::string, std::string>& cache,
                                std::map<std::string, std::string>& expected)
{
    bool hasJobs = false;
    std::map<std::string, std::string> listed =
        CatalogItems(ReadHostFile(m_place.cacheUnix + "/Parcelane.xml"), hasJobs);
    for (const auto& item : m_caseTwins)
    {
        const std::string& twin = item.first;
        const CaseTwin& written = item.second;
        std::string what = twin + " (written by the other client in step " + std::to_string(written.step) + " beside " +
                           written.original + ")";
        auto onServer = server.find(twin);
        if (onServer == server.end())
            Fault(what + " is gone from the server");
        else if (onServer->second != written.content)
            Fault(what + ": the server holds " + VersionName(written.original, onServer->second) + " in its place");
        auto it = m_files.find(written.original);
        bool originalLive = it != m_files.end() && it->second.live;
        auto inCache = cache.find(twin);
        if (inCache != cache.end() && inCache->second != written.content)
            Fault(what + ": the cache holds " + VersionName(written.original, inCache->second) + " under its name");
        else if (inCache != cache.end() && originalLive)
            Fault(what + " is in the cache, though the cache holds " + written.original);
        if (onServer != server.end() && server.count(written.original))
        {
            // The one listed stands for both.
            if (listed.count(twin) + listed.count(written.original) != 1)
                Fault(what + ": the catalogue lists " +
                      (listed.count(twin) ? std::string("both names") : std::string("neither name")));
            expected.erase(listed.count(twin) ? written.original : twin);
        }
        server.erase(twin);
        cache.erase(twin);
    }
}

void CSyncModel::CheckFolders(const std::set<std::string>& serverFolders)
{
    std::set<std::string> made(m_userFolders.begin(), m_userFolders.end());
    made.insert("sf");
    for (const auto& item : m_files)
        for (std::string folder = Folder(item.first); !folder.empty(); folder = Folder(folder))
            made.insert(folder);
    std::set<std::string> cacheFolders;
    CollectHostFolders(m_place.cacheUnix, "", cacheFolders);
    const std::set<std::string>* sides[2] = {&serverFolders, &cacheFolders};
    for (int side = 0; side < 2; ++side)
        for (const std::string& folder : *sides[side])
            if (!made.count(folder) && folder.compare(0, 16, "My Neighbourhood") != 0)
                Fault(std::string(side ? "the cache" : "the server") + " holds the folder " + folder +
                      ", which nobody made");
}

void CSyncModel::CheckShares()
{
    // A new version goes over the old one and keeps its shares.
    for (const auto& item : m_shared)
    {
        if (!m_files[item.first].live)
            continue;
        CUserNode* users = nullptr;
        int count = 0;
        CResponse response;
        bool listed = m_place.pOther->GetUsersOnResource(item.first.c_str(), &users, &count, &response);
        bool found = false;
        for (int i = 0; listed && users && i < count; ++i)
            found = found || strcmp(users[i].GetUserId(), kPartner) == 0;
        delete[] users;
        // The partner reaches one share of a name: the service leaves the
        // partner out of the users of a later share of that name.
        for (const auto& other : m_shared)
            found = found || (!listed && other.second < item.second && other.first != item.first &&
                              Leaf(other.first) == Leaf(item.first));
        if (!found)
            Fault(item.first + ": shared with " + kPartner + " in step " + std::to_string(item.second) +
                  ", but no longer at the end" +
                  (listed ? ""
                          : " (its users could not be listed: " + std::to_string((int)response.GetResultCode()) + " " +
                                (response.GetResponseMessage() ? response.GetResponseMessage() : "") + ")"));
    }
}

void CSyncModel::CheckServerAlwaysHeld()
{
    // A name leaves the server only by a step that means it to: the other
    // client's delete, the folder's rename, move or delete. Any other
    // removal (an upload that deletes the old file first, say) is a while
    // in which the server held no copy of a file the user has.
    std::vector<ServiceControl::LoggedRequest> requests = Log();
    std::vector<size_t> uploads = UploadIndexes(requests);
    for (size_t i = 0; i < requests.size(); ++i)
    {
        for (const char* route : kRemovingRoutes)
        {
            size_t length = strlen(route);
            if (requests[i].path.compare(0, length, route) != 0 ||
                (requests[i].path.size() > length && requests[i].path[length] != '/'))
                continue;
            std::string name = NamedPath(requests[i], route);
            bool excused = false;
            for (const Excused& excuse : m_excused)
                excused = excused || (excuse.from <= i && i < excuse.to && excuse.Covers(name));
            if (excused)
                continue;
            std::string back = "and no upload of it followed";
            for (size_t upload : uploads)
                if (upload > i && UploadedPath(requests[upload]) == name)
                {
                    back = "until its upload " + StepOfRequest(upload);
                    break;
                }
            Fault(name + ": the server's copy was " + (strstr(route, "move") ? "moved away " : "deleted ") +
                  StepOfRequest(i) + " by no step that deletes, renames or moves it, " + back +
                  ": the server held no copy of it meanwhile");
        }
    }
}

std::string CSyncModel::StepOfRequest(size_t index) const
{
    if (index >= m_nLogAtSettle)
        return "while settling";
    size_t step = 0;
    while (step < m_stepLogStart.size() && m_stepLogStart[step] <= index)
        ++step;
    return step == 0 ? "at the start" : "in step " + std::to_string(step);
}

void CSyncModel::Fault(const std::string& text)
{
    m_faults.push_back(text);
}

void CSyncModel::BuildReport()
{
    std::string report = "seed " + std::to_string(m_nSeed) + (m_faults.empty() ? " passes:\n" : " fails:\n");
    for (const std::string& fault : m_faults)
        report += "  FAULT: " + fault + "\n";
    report += "what happened:\n";
    for (const std::string& line : m_story)
        report += "  " + line + "\n";
    // The service's side of it: the changes and the downloads.
    for (const std::string& line : m_endState)
        report += line + "\n";
    report += "what the service was asked to change or send:\n";
    std::vector<ServiceControl::LoggedRequest> requests = Log();
    for (size_t i = 0; i < requests.size(); ++i)
    {
        const ServiceControl::LoggedRequest& request = requests[i];
        if (request.method == "GET" && request.path.compare(0, strlen(kDownloadRoute), kDownloadRoute) != 0)
            continue;
        std::string what = request.method + " " + Decode(request.path);
        if (request.path.compare(0, strlen(kUploadRoute), kUploadRoute) == 0)
        {
            size_t at = ("&" + request.query).find("&filesize=");
            what = "upload of " + UploadedPath(request) +
                   (at == std::string::npos
                        ? ""
                        : ", " + request.query.substr(at + 9, request.query.find('&', at + 9) - at - 9) + " bytes");
        }
        report += "  " + StepOfRequest(i) + ": " + what + "\n";
    }
    // The catalogue's file elements as the run left them.
    report += "the catalogue's files at the end:\n";
    std::string catalog = ReadHostFile(m_place.cacheUnix + "/Parcelane.xml");
    for (size_t at = catalog.find("<file "); at != std::string::npos; at = catalog.find("<file ", at + 1))
        report += "  " + catalog.substr(at, catalog.find('>', at) + 1 - at) + "\n";
    // The in-step marks as the run left them: "+ <identity> <size> <time> <path>".
    report += "the mark journal at the end:\n";
    std::string journal = ReadHostFile(m_place.cacheUnix + "/Parcelane.marks");
    for (size_t at = 0; at < journal.size();)
    {
        size_t end = journal.find('\n', at);
        report += "  " + journal.substr(at, end == std::string::npos ? std::string::npos : end - at) + "\n";
        at = end == std::string::npos ? journal.size() : end + 1;
    }
    report += "replay: scripts/soak-sync.sh --seed " + std::to_string(m_nSeed) + "\n";
    m_strReport = report;
}
