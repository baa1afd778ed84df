// Benchmark of the synchronisation and the upload job against the local
// service (scripts/bench-sync.sh starts one and runs this program):
//
//   1. Full synchronisation of an account from an empty cache, then again
//      with nothing changed, for 5,000, 10,000 and 20,000 files (20 files
//      of 1 KiB per folder: 250, 500 and 1,000 folders), against listing
//      the same tree with the client library alone (one ListFolder per
//      folder, as the walk makes them): the unchanged synchronisation's
//      multiple of that listing is its cost over the bare listing.
//   2. The upload job of 1,000 small files (1 KiB) and of one 256 MiB file,
//      against uploading the same with the client library directly. The
//      job runs twice: with the pauses it ships with (100 ms before every
//      catalogue save, 100 ms after every upload) and with them at 0, which
//      leaves the work itself.
//
// Arguments (all optional): --sizes 5000,10000,20000 --small 1000 --big-mib 256
#include "CDiskObject.h"
#include "CJobThread.h"
#include "CNSFApp.h"
#include "CatalogFile.h"
#include "CHostPath.h"
#include "InstallFolder.h"
#include "JobBodies.h"
#include "ServiceControl.h"
#include "UploadJob.h"

#include "CResourceNode.h"
#include "CResponse.h"
#include "IServerConnection.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace
{
const char kPassword[] = "pw";
const char kFolderServerKey[] = "CLSID\\{5FCD4425-CA3A-48F4-A57C-B8A75C32ACB1}\\InProcServer32";
const int kFilesPerFolder = 20;
const int kSmallFileSize = 1024;

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return (double)(to.QuadPart - from.QuadPart) / (double)frequency.QuadPart;
}

class Stopwatch
{
public:
    Stopwatch() { QueryPerformanceCounter(&m_start); }
    double Elapsed() const
    {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return Seconds(m_start, now);
    }

private:
    LARGE_INTEGER m_start;
};

void WriteSetting(const char* name, const std::string& text)
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, NSF_SETTINGS_KEY, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) != 0)
        return;
    RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)text.c_str(), (DWORD)text.size() + 1);
    RegCloseKey(key);
}

void WriteSetting(const char* name, LONG value)
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, NSF_SETTINGS_KEY, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) != 0)
        return;
    RegSetValueExA(key, name, 0, REG_BINARY, (const BYTE*)&value, sizeof value);
    RegCloseKey(key);
}

std::string Digest(const char* password)
{
    IServerConnection* pHasher = IServerConnection::CreateInstance();
    char digest[64] = "";
    pHasher->HashPassword(password, digest);
    delete pHasher;
    return digest;
}

bool WriteHostFile(const std::string& hostPath, size_t size, char fill)
{
    FILE* f = fopen(hostPath.c_str(), "wb");
    if (!f)
        return false;
    std::vector<char> block(1 << 20, fill);
    for (size_t done = 0; done < size;)
    {
        size_t n = size - done < block.size() ? size - done : block.size();
        if (fwrite(block.data(), 1, n, f) != n)
        {
            fclose(f);
            return false;
        }
        done += n;
    }
    return fclose(f) == 0;
}

class Bench
{
public:
    Bench()
        : m_app(*NSFGetApp())
    {
    }

    bool Prepare()
    {
        if (ServiceControl::Port() == 0)
        {
            fprintf(stderr, "bench_sync: run through scripts/bench-sync.sh\n");
            return false;
        }
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        m_install = std::string(temp) + "parc-bench-" + std::to_string(GetCurrentProcessId());
        m_outside = m_install + "-outside";
        CreateDirectoryA(m_install.c_str(), NULL);
        CreateDirectoryA(m_outside.c_str(), NULL);

        HKEY key;
        if (RegCreateKeyExA(HKEY_CLASSES_ROOT, kFolderServerKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) != 0)
            return false;
        std::string module = m_install + "\\Parcelane.dll";
        RegSetValueExA(key, NULL, 0, REG_SZ, (const BYTE*)module.c_str(), (DWORD)module.size() + 1);
        RegCloseKey(key);
        if (GetInstallDirFromRegistry() != S_OK)
            return false;

        NSFTimerIntervals quiet = {600000, 0xFFFFFFFF, 50};
        m_app.SetTimerIntervals(quiet);
        WriteSetting("Server Name", "127.0.0.1");
        WriteSetting("Port", ServiceControl::Port());
        WriteSetting("Api Key", ServiceControl::ApiKey());
        WriteSetting("Auto Login", 1);
        WriteSetting("Password", Digest(kPassword));
        return true;
    }

    void Finish()
    {
        m_app.ResetSession();
        CDiskObject disk;
        disk.RemoveDirectories(m_install.c_str());
        disk.RemoveDirectories(m_outside.c_str());
        RegDeleteTreeA(HKEY_CLASSES_ROOT, "CLSID\\{5FCD4425-CA3A-48F4-A57C-B8A75C32ACB1}");
        RegDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID\\{5FCD4425-CA3A-48F4-A57C-B8A75C32ACB1}");
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Parcelane");
    }

    bool MakeUser(const std::string& name)
    {
        return ServiceControl::Seed("user=" + name + ":" + kPassword + ":Bench:" + name + ":" + name +
                                    "@example.test\n");
    }

    // Logs in as the user with an empty catalogue already in place, so the
    // session queues no synchronisation of its own.
    bool LogIn(const std::string& user)
    {
        m_app.ResetSession();
        WriteSetting("User Name", user);
        std::string root = m_install + "\\" + user;
        CreateDirectoryA(root.c_str(), NULL);
        HANDLE h = CreateFileA((root + "\\Parcelane.xml").c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        DWORD written = 0;
        WriteFile(h, NSF_CATALOG_TEMPLATE, (DWORD)strlen(NSF_CATALOG_TEMPLATE), &written, NULL);
        CloseHandle(h);
        m_app.StartSession();
        return m_app.m_bLoggedIn != FALSE;
    }

    void SynchronisationRuns(const std::vector<int>& sizes)
    {
        printf("\nFull synchronisation (job 9: SyncAll, then SyncLocalChanges), %d files of %d bytes per folder\n",
               kFilesPerFolder, kSmallFileSize);
        printf("%8s %8s %14s %14s %12s %10s %16s %16s  (walk + local pass)\n", "files", "folders", "from empty s",
               "unchanged s", "listing s", "unch/list", "empty us/file", "unchanged us/file");
        std::string content(kSmallFileSize, 'x');
        for (int files : sizes)
        {
            std::string user = "sync" + std::to_string(files);
            if (!MakeUser(user))
            {
                printf("cannot make user %s\n", user.c_str());
                continue;
            }
            int folders = files / kFilesPerFolder;
            // In parts: the service takes control bodies of up to 16 MiB.
            bool seeded = true;
            std::string seed;
            for (int i = 0; i < files; ++i)
            {
                char line[160];
                snprintf(line, sizeof line, "file=%s:F%04d/f%05d.txt:", user.c_str(), i / kFilesPerFolder, i);
                seed += line + content + "\n";
                if ((i + 1) % 2000 == 0 || i + 1 == files)
                {
                    seeded = seeded && ServiceControl::Seed(seed);
                    seed.clear();
                }
            }
            if (!seeded || !LogIn(user))
            {
                printf("cannot seed or log in %s\n", user.c_str());
                continue;
            }
            double emptyWalk = 0, emptyLocal = 0, unchangedWalk = 0, unchangedLocal = 0;
            TimeSync(emptyWalk, emptyLocal);
            // Right before the unchanged pass, on the same service and tree.
            int listed = 0;
            double listing = TimeListing(user, listed);
            TimeSync(unchangedWalk, unchangedLocal);
            double empty = emptyWalk + emptyLocal, unchanged = unchangedWalk + unchangedLocal;
            printf("%8d %8d %14.2f %14.2f %12.2f %10.2f %16.1f %16.1f  (%.2f + %.2f, %.2f + %.2f)\n", files, folders,
                   empty, unchanged, listing, listing > 0 ? unchanged / listing : 0.0, empty * 1e6 / files,
                   unchanged * 1e6 / files, emptyWalk, emptyLocal, unchangedWalk, unchangedLocal);
            if (listed != files)
                printf("the listing found %d files, not %d\n", listed, files);
            fflush(stdout);
            ServiceControl::Clear();
        }
    }

    void UploadRuns(int smallFiles, int bigMiB)
    {
        printf("\nUpload job (type 5) against the client library's UploadFile alone\n");
        printf("%-28s %12s %12s %12s %10s\n", "what", "direct s", "job s", "job s, 0 ms", "ratio(0ms)");

        // The small files, in one dropped folder.
        std::string smallFolder = m_outside + "\\Small";
        CreateDirectoryA(smallFolder.c_str(), NULL);
        CHostPath hostFolder;
        CHostPath::FromWindowsPath(smallFolder.c_str(), hostFolder);
        for (int i = 0; i < smallFiles; ++i)
        {
            char name[32];
            snprintf(name, sizeof name, "/s%05d.txt", i);
            WriteHostFile(std::string(hostFolder.GetText()) + name, kSmallFileSize, (char)('a' + i % 26));
        }
        std::string bigFolder = m_outside + "\\Big";
        CreateDirectoryA(bigFolder.c_str(), NULL);
        CHostPath hostBig;
        CHostPath::FromWindowsPath((bigFolder + "\\big.bin").c_str(), hostBig);
        WriteHostFile(hostBig.GetText(), (size_t)bigMiB << 20, 'B');

        struct Run
        {
            std::string what;
            std::string folder;
        } runs[] = {{std::to_string(smallFiles) + " files of 1 KiB", smallFolder},
                    {"1 file of " + std::to_string(bigMiB) + " MiB", bigFolder}};
        int n = 0;
        for (const Run& run : runs)
        {
            double direct = DirectUpload("direct" + std::to_string(n), run.folder);
            double shipped = JobUpload("job" + std::to_string(n), run.folder, true);
            double work = JobUpload("work" + std::to_string(n), run.folder, false);
            printf("%-28s %12.2f %12.2f %12.2f %10.2f\n", run.what.c_str(), direct, shipped, work,
                   direct > 0 ? work / direct : 0.0);
            fflush(stdout);
            ++n;
        }
    }

private:
    // As RunJob runs a full synchronisation: the walk, then the local pass.
    void TimeSync(double& walk, double& local)
    {
        Stopwatch watch;
        BOOL bWalked = m_app.SyncAll();
        walk = watch.Elapsed();
        Stopwatch pass;
        if (bWalked)
            m_app.SyncLocalChanges("");
        local = pass.Elapsed();
    }

    // A connection of the client library alone, logged in as the user.
    static IServerConnection* Connect(const std::string& user)
    {
        IServerConnection* pServer = IServerConnection::CreateInstance();
        pServer->SetUserName(user.c_str());
        pServer->SetPassword(Digest(kPassword).c_str());
        pServer->SetApiKey(ServiceControl::ApiKey().c_str());
        pServer->SetApiPartner(NSF_API_PARTNER);
        pServer->SetServiceRoot("APIServer");
        CResponse login;
        pServer->Connect("127.0.0.1", ServiceControl::Port(), &login);
        return pServer;
    }

    // The folder and every folder below it, one ListFolder each; counts the
    // files. Paths as the synchronisation forms them: the URI without its
    // leading "/" and owner.
    static void ListTree(IServerConnection* pServer, const std::string& path, int& files)
    {
        CResourceNode* pNodes = NULL;
        int nCount = 0;
        CResponse response;
        if (!pServer->ListFolder(path.c_str(), &pNodes, &nCount, &response))
            printf("listing %s failed\n", path.c_str());
        for (int i = 0; pNodes && i < nCount; ++i)
        {
            std::string uri = pNodes[i].GetURI() ? pNodes[i].GetURI() : "";
            std::string rel = uri.substr(uri.compare(0, 1, "/") == 0 ? 1 : 0);
            size_t slash = rel.find('/');
            rel = slash == std::string::npos ? rel : rel.substr(slash + 1);
            std::string full = uri.size() > 0 && uri.back() == '/' ? uri.substr(0, uri.size() - 1) : uri;
            if (uri.empty() || full == path || rel == path || full + "/" == path)
                continue;
            PL_RES_TYPE type = pNodes[i].GetResourceType();
            if (type == PL_RES_DIRECTORY || type == 3)
                ListTree(pServer, rel, files);
            else
                ++files;
        }
        delete[] pNodes;
    }

    // The user's whole tree through the client library alone.
    static double TimeListing(const std::string& user, int& files)
    {
        IServerConnection* pServer = Connect(user);
        files = 0;
        Stopwatch watch;
        ListTree(pServer, "", files);
        double elapsed = watch.Elapsed();
        delete pServer;
        return elapsed;
    }

    // Every file of the folder with the library's UploadFile, one request
    // each, into a fresh user's storage.
    double DirectUpload(const std::string& user, const std::string& folder)
    {
        MakeUser(user);
        IServerConnection* pServer = Connect(user);

        CDiskObject disk;
        CStringArray files;
        disk.EnumFilesInDirectory(folder.c_str(), files);
        Stopwatch watch;
        for (int i = 0; i < files.GetSize(); ++i)
        {
            CHostPath host;
            CHostPath::FromWindowsPath((folder + "\\" + (LPCSTR)files[i]).c_str(), host);
            CResponse response;
            if (!pServer->UploadFile(host.GetText(), files[i], 0, &response, NULL))
                printf("direct upload of %s failed\n", (LPCSTR)files[i]);
        }
        double elapsed = watch.Elapsed();
        delete pServer;
        return elapsed;
    }

    // The folder dropped on the top of a fresh user's storage, run as the
    // upload job runs it.
    double JobUpload(const std::string& user, const std::string& folder, bool bShippedPauses)
    {
        MakeUser(user);
        if (!LogIn(user))
            return -1;
        DWORD oldSave = SetCatalogSavePause(bShippedPauses ? 100 : 0);
        DWORD oldUpload = SetUploadPause(bShippedPauses ? 100 : 0);
        CStringArray sources;
        sources.Add(folder.c_str());
        std::vector<UploadItem> items;
        std::vector<CString> folders;
        ExpandDropList((m_install + "\\" + user + "\\").c_str(), sources, items, folders);
        Stopwatch watch;
        // Queue B is empty: the job's bookkeeping in the queue is a no-op.
        HRESULT hr = RunUploadJob(items, folders, DROPEFFECT_COPY, 0);
        double elapsed = watch.Elapsed();
        if (FAILED(hr))
            printf("upload job for %s failed: 0x%08lx\n", user.c_str(), (unsigned long)hr);
        SetCatalogSavePause(oldSave);
        SetUploadPause(oldUpload);
        return elapsed;
    }

    CNSFApp& m_app;
    std::string m_install;
    std::string m_outside;
};

std::vector<int> ParseSizes(const char* text)
{
    std::vector<int> sizes;
    for (const char* p = text; *p;)
    {
        sizes.push_back(atoi(p));
        const char* comma = strchr(p, ',');
        if (!comma)
            break;
        p = comma + 1;
    }
    return sizes;
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes = {5000, 10000, 20000};
    int smallFiles = 1000;
    int bigMiB = 256;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (strcmp(argv[i], "--sizes") == 0)
            sizes = ParseSizes(argv[i + 1]);
        else if (strcmp(argv[i], "--small") == 0)
            smallFiles = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--big-mib") == 0)
            bigMiB = atoi(argv[i + 1]);
    }

    // As on job thread B, whose loop initialises OLE for its whole life.
    OleInitialize(NULL);
    Bench bench;
    int status = 1;
    if (bench.Prepare())
    {
        bench.SynchronisationRuns(sizes);
        if (smallFiles > 0 || bigMiB > 0)
            bench.UploadRuns(smallFiles, bigMiB);
        bench.Finish();
        status = 0;
    }
    OleUninitialize();
    // The module's static objects would be destroyed after main returns,
    // once Wine has let the process go: a critical section that the job
    // threads contended then closes its handle through a server that is no
    // longer there, and the process dies of it. End here, as the tests do.
    fflush(stdout);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), (UINT)status);
    return status;
}
