#include "CSyncModel.h"

#include "HostFiles.h"
#include "ServerTree.h"
#include "ServiceControl.h"

#include "CResponse.h"
#include "IServerConnection.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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
// Files the module keeps in the cache root besides the user's.
const char* const kModuleFiles[] = {"Parcelane.xml", "Parcelane.marks"};

std::string Attribute(const std::string& tag, const std::string& name)
{
    std::string key = " " + name + "=\"";
    size_t at = tag.find(key);
    if (at == std::string::npos)
        return "";
    at += key.size();
    return tag.substr(at, tag.find('"', at) - at);
}

// The catalogue's items below "folders" as "path" -> size ("" for a
// folder), without the partner area; whether it holds saved jobs.
std::map<std::string, std::string> CatalogItems(const std::string& text, bool& hasJobs)
{
    std::map<std::string, std::string> items;
    std::vector<std::string> folders;
    hasJobs = text.find("<job>") != std::string::npos || text.find("<job ") != std::string::npos ||
              text.find("<job/>") != std::string::npos;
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
            items[path] = folder ? "" : Attribute(tag, "size");
        if (folder && !selfClosed)
            folders.push_back(Attribute(tag, "name"));
    }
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

std::vector<size_t> UploadIndexes(const std::vector<ServiceControl::LoggedRequest>& requests)
{
    std::vector<size_t> uploads;
    for (size_t i = 0; i < requests.size(); ++i)
        if (requests[i].method == "PUT" && requests[i].path.compare(0, strlen(kUploadRoute), kUploadRoute) == 0)
            uploads.push_back(i);
    return uploads;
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
{
}

CSyncModel::~CSyncModel()
{
    for (auto& process : m_processes)
        process->Kill();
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
        size_t logNow = ServiceControl::Requests().size();
        m_stepLogStart.push_back(logNow);
        for (size_t i = 0; i < m_processes.size(); ++i)
        {
            if (m_restartAt[i] != m_nStep)
                continue;
            m_story.push_back("step " + std::to_string(m_nStep) + ": process " + std::to_string(i + 1) +
                              " starts again");
            m_restartAt[i] = 0;
            StartProcess((int)i, kSavePauseMs);
        }
        Step();
        m_nLogAtPreviousStep = logNow;
        CollectNotes();
        // The next step lands anywhere in what this one started.
        Sleep(m_random.Between(0, 250));
    }
    if (m_faults.empty() && Settle())
        Check();
    for (auto& process : m_processes)
        process->Exit(10000);
    CollectNotes();
    if (m_faults.empty())
        return true;
    BuildReport();
    return false;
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
    // Every version has a length of its own: the synchronisation compares
    // sizes, and two versions of one size would be "in step" by design.
    ++m_nWrites;
    std::string content = path + " written at step " + std::to_string(m_nStep) + "\n";
    content.resize(64 + 8 * m_nWrites + extra, '.');
    return content;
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
std::vector<std::string> CSyncModel::NamesOfNewest(const std::string& path) const
{
    std::vector<std::string> names = {path};
    const Version* version = &m_files.at(path).versions.back();
    while (!version->from.empty() && m_files.count(version->from))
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
    if (!WriteHostFile(m_place.cacheUnix + "/" + path, content))
    {
        Fault("the user could not write " + path);
        return;
    }
    file.user = true;
    file.live = true;
    file.versions.push_back({m_nStep, content});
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
        folder = "d" + std::to_string(++m_nNames);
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
    renamed.versions.push_back({m_nStep, old.versions.back().content, from});
    ++renamed.writes;
    m_story.push_back("step " + std::to_string(m_nStep) + ": the user renames " + from + " to " + to);
}

void CSyncModel::UserDelete()
{
    std::vector<std::string> files = LiveFiles(true);
    std::string path = files[m_random.Below((int)files.size())];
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
    for (const std::string& path : LiveFiles(true, from + "/"))
    {
        ModelFile& old = m_files[path];
        old.live = false;
        ModelFile& moved = m_files[to + path.substr(from.size())];
        moved.versions.push_back({m_nStep, old.versions.back().content, path});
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
    if (!WriteHostFile(m_place.hostTemp, content))
        return false;
    CResponse upload;
    bool ok = m_place.pOther->UploadFile(m_place.hostTemp.c_str(), path.c_str(), 0, &upload, NULL);
    remove(m_place.hostTemp.c_str());
    return ok;
}

void CSyncModel::OtherClientChange()
{
    std::vector<std::string> files = LiveFiles(false);
    int what = files.empty() ? 0 : m_random.Below(3);
    std::string step = "step " + std::to_string(m_nStep) + ": the other client ";
    if (what == 2)
    {
        std::string path = files[m_random.Below((int)files.size())];
        CResponse response;
        if (!m_place.pOther->DeleteResource(path.c_str(), &response))
            Fault("the other client could not delete " + path);
        m_files[path].live = false;
        m_story.push_back(step + "deletes " + path + " on the server");
        return;
    }
    std::string path = what == 1
                           ? files[m_random.Below((int)files.size())]
                           : (m_random.Below(2) ? "sf/" : "") + std::string("s") + std::to_string(++m_nNames) + ".txt";
    std::string content = NewContent(path);
    if (!OtherClientWrite(path, content))
        Fault("the other client could not upload " + path);
    ModelFile& file = m_files[path];
    file.user = false;
    file.live = true;
    file.versions.push_back({m_nStep, content});
    ++file.writes;
    m_story.push_back(step + (what == 1 ? "changes " : "creates ") + path + " on the server (v" +
                      std::to_string(file.versions.size()) + ", " + std::to_string(content.size()) + " bytes)");
}

std::vector<std::string> CSyncModel::LiveFiles(bool user, const std::string& prefix) const
{
    std::vector<std::string> files;
    for (const auto& item : m_files)
        if (item.second.live && item.second.user == user && item.first.compare(0, prefix.size(), prefix) == 0 &&
            item.first[0] != 'h') // handed-over files stay as handed over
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
    std::vector<ServiceControl::LoggedRequest> requests = ServiceControl::Requests();
    for (size_t i : UploadIndexes(requests))
        if (i >= m_nLogAtPreviousStep)
            cut.insert(UploadedPath(requests[i]));
    for (const std::string& path : SavedJobFiles(ReadHostFile(m_place.cacheUnix + "/Parcelane.xml"), endedProcess))
        cut.insert(path);
    for (const std::string& path : cut)
        ++m_killCredits[path];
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
    CreditCutUploads(ended);
    std::string then = Restart(p);
    m_story.push_back("step " + std::to_string(m_nStep) + ": process " + std::to_string(p + 1) +
                      " closes its last window and " + then);
}

bool CSyncModel::StartProcess(int index, int savePauseMs)
{
    if (m_processes[index]->Start(savePauseMs, kStartTimeoutMs))
        return true;
    Fault("process " + std::to_string(index + 1) + " did not start: " + m_processes[index]->Error());
    return false;
}

void CSyncModel::Tell(int index, const std::vector<std::string>& words)
{
    std::string answer = m_processes[index]->Command(words, kCommandTimeoutMs);
    if (answer.empty() || answer.compare(0, 5, "error") == 0)
        Fault("process " + std::to_string(index + 1) + " did not obey \"" + words[0] +
              "\": " + (answer.empty() ? "no answer" : answer));
}

void CSyncModel::CollectNotes()
{
    for (size_t i = 0; i < m_processes.size(); ++i)
        for (const std::string& note : m_processes[i]->TakeNotes())
            m_story.push_back("    process " + std::to_string(i + 1) + ": " + note);
}

void CSyncModel::Synchronise()
{
    int p = PickProcess();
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
    return UploadIndexes(ServiceControl::Requests()).size();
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
    size_t before = ServiceControl::Requests().size();
    Tell(p, {"syncall"});
    if (!waitFor.empty())
    {
        // Until the held transfer has begun (some process's), at most a while.
        for (int i = 0; i < 200; ++i)
        {
            std::vector<ServiceControl::LoggedRequest> requests = ServiceControl::Requests();
            bool begun = false;
            for (size_t r = before; r < requests.size() && !begun; ++r)
                begun = requests[r].path.compare(0, waitFor.size(), waitFor) == 0;
            if (begun)
                break;
            Sleep(40);
        }
    }
    int delay = m_random.Between(mode == kKillSave ? 100 : 0, mode == kKillSave ? 900 : 500);
    Sleep(delay);
    DWORD ended = m_processes[p]->ProcessId();
    m_processes[p]->Kill();
    CreditCutUploads(ended);
    const char* const during[] = {"mid-upload", "mid-download", "mid-save"};
    std::string then = Restart(p);
    m_story.push_back("step " + std::to_string(m_nStep) + ": " + who + " is killed " + during[mode] + " (" +
                      std::to_string(delay) + " ms after " +
                      (waitFor.empty() ? "its sync began" : "the transfer began") + ") and " + then);
}

// --- settling and checking ---------------------------------------------------

bool CSyncModel::Settle()
{
    m_nLogAtSettle = ServiceControl::Requests().size();
    std::vector<int> running = RunningProcesses();
    int first = running[0];
    m_story.push_back("settle: every running process idle, its timer fires, idle again; then process " +
                      std::to_string(first + 1) + " synchronises all twice");
    for (const char* command : {"idle", "tick", "idle"})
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

    // Every file the user wrote: its newest version on the server and in
    // the cache. One deleted or renamed away may come back, but only as one
    // of its own versions. What the other client deleted is gone.
    for (const auto& item : m_files)
    {
        const std::string& path = item.first;
        const ModelFile& file = item.second;
        auto onServer = server.find(path);
        auto inCache = cache.find(path);
        std::string newest = "v" + std::to_string(file.versions.size());
        const std::string& content = file.versions.back().content;
        if (file.live)
        {
            // Where present, the newest; present on both sides, under its
            // name or under one it was renamed from.
            std::vector<std::string> names = NamesOfNewest(path);
            bool held[2] = {false, false};
            for (const std::string& name : names)
            {
                held[0] = held[0] || (server.count(name) && server.at(name) == content);
                held[1] = held[1] || (cache.count(name) && cache.at(name) == content);
            }
            std::string also = names.size() > 1 ? " under any of its names" : "";
            if (onServer != server.end() && onServer->second != content)
                Fault(path + ": the server holds " + VersionName(path, onServer->second) + ", not the newest " +
                      newest);
            else if (!held[0])
                Fault(path + ": its newest " + newest + " is not on the server" + also);
            if (inCache != cache.end() && inCache->second != content)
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
    for (const auto& item : server)
        Fault("the server holds " + item.first + ", which nobody wrote (" + std::to_string(item.second.size()) +
              " bytes)");
    for (const auto& item : cache)
        if (!IsModuleFile(item.first))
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
    std::vector<ServiceControl::LoggedRequest> requests = ServiceControl::Requests();
    for (size_t i : UploadIndexes(requests))
    {
        std::string path = UploadedPath(requests[i]);
        ++uploads[path];
        when[path] += (when[path].empty() ? "" : ", ") + StepOfRequest(i);
    }
    for (const auto& item : uploads)
    {
        auto file = m_files.find(item.first);
        int changes = file == m_files.end() ? 0 : file->second.writes;
        auto credit = m_killCredits.find(item.first);
        int allowed = changes + (credit == m_killCredits.end() ? 0 : credit->second);
        if (item.second > allowed)
            Fault(item.first + ": uploaded " + std::to_string(item.second) + " times for " + std::to_string(changes) +
                  " changes" + (allowed > changes ? " and a killed upload" : "") + " (" + when[item.first] + ")");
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
    std::string report = "seed " + std::to_string(m_nSeed) + " fails:\n";
    for (const std::string& fault : m_faults)
        report += "  FAULT: " + fault + "\n";
    report += "what happened:\n";
    for (const std::string& line : m_story)
        report += "  " + line + "\n";
    // The service's side of it: the changes and the downloads.
    report += "what the service was asked to change or send:\n";
    std::vector<ServiceControl::LoggedRequest> requests = ServiceControl::Requests();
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
