// One module process of the randomized synchronisation test: the module's
// code and application object, logged in to the local service with the
// settings the test wrote into the registry, obeying one command per line
// on its standard input and answering each with a line "@@ <answer>" on its
// standard output. Lines beginning with "##" are notes for the story and
// the test's checks: every message box it met, with its caption and text,
// and the login dialog.
//
//   syncall            queue a full synchronisation (the view's command)
//   syncfolder <rel>   queue a folder synchronisation ("" is the top folder)
//   tick               let the timer's periodic refresh fire once ("ticked",
//                      or an error when the timer made no pass in time)
//   handover <path>... hand local files over through ShellInterface
//   savepause <ms>     the pause before every catalogue save
//   rename <rel> <name> rename an item as the folder view does ("renamed",
//                      or "not renamed" after a reported failure)
//   move <rel> <folder> move an item into another folder as a drop in the
//                      namespace does ("" is the top folder)
//   delete <rel>       delete an item as the folder view does
//   share <rel> <user> share an item with another user ("shared", or "not
//                      shared" after a reported failure)
//   offer <rel> file|folder
//                      the folder's data object for one item, as the view
//                      makes it for a drag or a Cut ("offered <n>", or "not
//                      offered" after the folder refused)
//   take <n> <folder> [idlist]
//                      a target that reads every file of data object n whole
//                      and writes it below the folder (Windows path), after
//                      the item list when asked, as Wine's targets ask for it
//                      ("took <files read whole> of <files described>")
//   settle <n> paste|drop
//                      the move settled as the shell settles it: a paste
//                      that reports a performed move, or the view's own
//                      deletion after a drag that ended in one; the object
//                      is then let go ("settled")
//   open               what opening the folder does to a session that a
//                      failed synchronisation reset: a new one starts
//                      ("opened", or "error ..." when the login fails)
//   idle               answer once queue B is empty and thread B idle
//   exit               end the process as its last window closed
//
// The timer never fires by itself: only "tick" lets it.
#include "CDataObject.h"
#include "CJobQueue.h"
#include "CJobRecord.h"
#include "CJobThread.h"
#include "CNSFApp.h"
#include "CatalogFile.h"
#include "CItemIdManager.h"
#include "CNSFShellFolder.h"
#include "InstallFolder.h"
#include "JobBodies.h"
#include "JobType.h"
#include "ShellInterface.h"
#include "TestDataObject.h"
#include "UploadJob.h"

#include <shlobj.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

namespace
{
const DWORD kQuietMinuteMs = 600000;
const DWORD kTimerSleepMs = 20;
const DWORD kIdleTimeoutMs = 120000;
// Below the model's wait for an answer, so that a timer that never ran is
// told as such.
const DWORD kTickTimeoutMs = 10000;

CRITICAL_SECTION g_csOutput;

void Say(const std::string& line)
{
    EnterCriticalSection(&g_csOutput);
    std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), (DWORD)text.size(), &written, NULL);
    LeaveCriticalSection(&g_csOutput);
}

void Answer(const std::string& text)
{
    Say("@@ " + text);
}

bool ReadLine(std::string& line)
{
    line.clear();
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    for (;;)
    {
        char c;
        DWORD read = 0;
        if (!ReadFile(input, &c, 1, &read, NULL) || read == 0)
            return !line.empty();
        if (c == '\n')
            return true;
        if (c != '\r')
            line += c;
    }
}

std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    size_t start = 0;
    while (start <= line.size())
    {
        size_t end = line.find('\t', start);
        if (end == std::string::npos)
            end = line.size();
        words.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

std::string WindowText(HWND hwnd)
{
    char text[1024] = "";
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

BOOL CALLBACK FindPasswordField(HWND hwnd, LPARAM found)
{
    char className[16] = "";
    GetClassNameA(hwnd, className, sizeof className);
    if (lstrcmpiA(className, "Edit") == 0 && (GetWindowLongA(hwnd, GWL_STYLE) & ES_PASSWORD))
    {
        *(bool*)found = true;
        return FALSE;
    }
    return TRUE;
}

// Answers every dialog of this process as a user who reads and confirms
// would, and writes it into the story: nothing may block thread B. The
// login dialog is cancelled: confirmed, it would write the test's settings.
BOOL CALLBACK AnswerWindow(HWND hwnd, LPARAM)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char className[64] = "";
    GetClassNameA(hwnd, className, sizeof className);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(hwnd) || strcmp(className, "#32770") != 0)
        return TRUE;
    std::string text = WindowText(GetDlgItem(hwnd, 0xFFFF));
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    bool login = false;
    EnumChildWindows(hwnd, FindPasswordField, (LPARAM)&login);
    int button = login ? IDCANCEL : GetDlgItem(hwnd, IDYES) ? IDYES : GetDlgItem(hwnd, IDOK) ? IDOK : IDCANCEL;
    Say(login ? "## the login dialog \"" + WindowText(hwnd) + "\" asked for the account again, and was cancelled"
              : "## box \"" + WindowText(hwnd) + "\": " + text);
    PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), (LPARAM)GetDlgItem(hwnd, button));
    return TRUE;
}

DWORD WINAPI DialogAnswerer(LPVOID)
{
    for (;;)
    {
        EnumWindows(AnswerWindow, 0);
        Sleep(100);
    }
    return 0;
}

class CModelDriver
{
public:
    CModelDriver()
        : m_app(*NSFGetApp())
    {
    }

    bool Start()
    {
        NSFTimerIntervals quiet = {kQuietMinuteMs, 0xFFFFFFFF, kTimerSleepMs};
        m_app.SetTimerIntervals(quiet);
        CJobThread::SetLoopInterval(10);
        SetUploadPause(0);
        // A folder synchronisation needs a shell folder; this process shows
        // none, and the synchronisation only asks whether there is one.
        m_app.m_pCurrentFolder = reinterpret_cast<CNSFShellFolder*>(&m_app);
        if (GetInstallDirFromRegistry() != S_OK)
            return false;
        m_app.StartSession();
        return m_app.m_bLoggedIn != FALSE;
    }

    // False once the process is to end.
    bool Obey(const std::vector<std::string>& words)
    {
        const std::string& command = words[0];
        if (command == "syncall" || command == "syncfolder")
        {
            CJobRecord* pJob = new CJobRecord();
            pJob->m_nType = command == "syncall" ? JOB_SYNC_ALL : JOB_SYNC_FOLDER;
            if (words.size() > 1)
                pJob->m_strTarget = words[1].c_str();
            m_app.m_pUploadQueue->Enqueue(pJob);
            Answer("queued");
        }
        else if (command == "tick")
            Answer(Tick() ? "ticked"
                          : "error the timer ended no pass with the short minute within " +
                                std::to_string(kTickTimeoutMs) + " ms");
        else if (command == "handover")
        {
            CStringArray paths;
            for (size_t i = 1; i < words.size(); ++i)
                paths.Add(words[i].c_str());
            CComObject<ShellInterface>* pShell = NULL;
            if (SUCCEEDED(CComObject<ShellInterface>::CreateInstance(&pShell)))
            {
                pShell->AddRef();
                pShell->LinkItems(&paths);
                pShell->Release();
                Answer("handed over");
            }
            else
                Answer("error no ShellInterface");
        }
        else if (command == "savepause" && words.size() > 1)
        {
            SetCatalogSavePause((DWORD)atoi(words[1].c_str()));
            Answer("paused");
        }
        else if ((command == "rename" && words.size() > 2) || (command == "delete" && words.size() > 1))
            Answer(FolderOperation(words));
        else if (command == "move" && words.size() > 2)
        {
            CStringArray paths;
            paths.Add(CachePath(words[1]));
            CString destination = CachePath(words[2]) + "\\";
            MoveResources(paths, destination);
            Answer("moved");
        }
        else if (command == "share" && words.size() > 2)
        {
            CStringArray paths;
            paths.Add(CachePath(words[1]));
            Answer(ShareResources(paths, words[2].c_str()) ? "shared" : "not shared");
        }
        else if (command == "offer" && words.size() > 2)
            Answer(Offer(words[1], words[2] == "folder"));
        else if (command == "take" && words.size() > 2 && m_offered.count(words[1]))
            Answer(Take(m_offered[words[1]], words[2], words.size() > 3 && words[3] == "idlist"));
        else if (command == "settle" && words.size() > 2 && m_offered.count(words[1]))
        {
            Settle(m_offered[words[1]], words[2] == "paste");
            m_offered.erase(words[1]);
            Answer("settled");
        }
        else if (command == "open")
        {
            if (!m_app.m_bLoggedIn)
                m_app.StartSession();
            Answer(m_app.m_bLoggedIn ? "opened" : "error the login failed");
        }
        else if (command == "idle")
            Answer(WaitIdle() ? "idle" : "error still busy: " + Busy());
        else if (command == "session")
            Answer(m_app.m_bLoggedIn ? "logged in" : "logged out");
        else if (command == "exit")
        {
            Answer("bye");
            return false;
        }
        else
            Answer("error unknown command " + command);
        return true;
    }

private:
    CString CachePath(const std::string& rel)
    {
        CString path = m_app.GetCacheRoot();
        if (!rel.empty())
            path += ("\\" + rel).c_str();
        return path;
    }

    // The shell folder of a folder one level below the root ("" the root),
    // with one reference.
    static CComObject<CNSFShellFolder>* NewFolderObject(const std::string& folder)
    {
        CItemIdManager ids;
        CComObject<CNSFShellFolder>* pFolder = NULL;
        if (FAILED(CComObject<CNSFShellFolder>::CreateInstance(&pFolder)))
            return NULL;
        pFolder->AddRef();
        pFolder->m_pidl =
            folder.empty() ? NULL : ids.Create(NSF_ITEM_FOLDER, folder.c_str(), folder.c_str(), 0, 0, 0, 0, 0, 1);
        return pFolder;
    }

    // The view's rename or delete of one item ("folder\\name" or "name";
    // one folder level), on this thread as job thread A would run it.
    std::string FolderOperation(const std::vector<std::string>& words)
    {
        const std::string& rel = words[1];
        size_t slash = rel.find('\\');
        std::string folder = slash == std::string::npos ? "" : rel.substr(0, slash);
        std::string name = slash == std::string::npos ? rel : rel.substr(slash + 1);
        if (name.find('\\') != std::string::npos)
            return "error deeper than one folder";
        CItemIdManager ids;
        CComObject<CNSFShellFolder>* pFolder = NewFolderObject(folder);
        if (!pFolder)
            return "error no folder object";
        LPITEMIDLIST pidl = ids.Create(NSF_ITEM_FILE, name.c_str(), name.c_str(), 0, 0, 0, 0, 0, 1);
        std::string answer;
        if (words[0] == "rename")
        {
            std::u16string wide(words[2].begin(), words[2].end());
            answer = pFolder->SetNameOf(NULL, pidl, (LPCWSTR)wide.c_str(), 0, NULL) == S_OK ? "renamed" : "not renamed";
        }
        else
        {
            LPCITEMIDLIST items[1] = {pidl};
            answer = pFolder->DeleteItems(items, 1) == S_OK ? "deleted" : "not deleted";
        }
        ids.Free(pidl);
        pFolder->Release(); // frees its own item ID
        return answer;
    }

    std::string Offer(const std::string& rel, bool bFolder)
    {
        size_t slash = rel.find('\\');
        std::string folder = slash == std::string::npos ? "" : rel.substr(0, slash);
        std::string name = slash == std::string::npos ? rel : rel.substr(slash + 1);
        if (name.find('\\') != std::string::npos)
            return "error deeper than one folder";
        CComObject<CNSFShellFolder>* pFolder = NewFolderObject(folder);
        if (!pFolder)
            return "error no folder object";
        CItemIdManager ids;
        LPITEMIDLIST pidl =
            ids.Create(bFolder ? NSF_ITEM_FOLDER : NSF_ITEM_FILE, name.c_str(), name.c_str(), 0, 0, 0, 0, 0, 1);
        LPCITEMIDLIST items[1] = {pidl};
        IDataObject* pData = NULL;
        HRESULT hr =
            static_cast<IShellFolder*>(pFolder)->GetUIObjectOf(NULL, 1, items, IID_IDataObject, NULL, (void**)&pData);
        ids.Free(pidl);
        pFolder->Release(); // the data object holds its own reference
        if (FAILED(hr) || !pData)
            return "not offered";
        std::string id = std::to_string(++m_nOffers);
        m_offered[id] = pData;
        return "offered " + id;
    }

    // Every byte of the stream, or false when a read failed.
    static bool ReadWhole(IStream* pStream, std::string& content)
    {
        char buffer[512];
        for (;;)
        {
            ULONG cb = 0;
            HRESULT hr = pStream->Read(buffer, sizeof buffer, &cb);
            if (FAILED(hr))
                return false;
            content.append(buffer, cb);
            if (hr != S_OK || cb == 0)
                return true;
        }
    }

    static std::string Take(IDataObject* pData, const std::string& target, bool bIdList)
    {
        if (bIdList)
        {
            FORMATETC list = {(CLIPFORMAT)RegisterClipboardFormatA(CFSTR_SHELLIDLISTA), NULL, DVASPECT_CONTENT, -1,
                              TYMED_HGLOBAL};
            STGMEDIUM medium = {};
            if (SUCCEEDED(pData->GetData(&list, &medium)))
                ReleaseStgMedium(&medium);
        }
        FORMATETC group = {(CLIPFORMAT)g_cfFileGroupDescriptor, NULL, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium = {};
        if (FAILED(pData->GetData(&group, &medium)))
            return "took 0 of 0";
        FILEGROUPDESCRIPTORA* pGroup = (FILEGROUPDESCRIPTORA*)GlobalLock(medium.hGlobal);
        std::vector<FILEDESCRIPTORA> descriptors(pGroup->fgd, pGroup->fgd + pGroup->cItems);
        GlobalUnlock(medium.hGlobal);
        ReleaseStgMedium(&medium);
        int nFiles = 0, nRead = 0;
        for (LONG i = 0; i < (LONG)descriptors.size(); ++i)
        {
            std::string path = target + "\\" + descriptors[i].cFileName;
            if (descriptors[i].dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            {
                CreateDirectoryA(path.c_str(), NULL);
                continue;
            }
            ++nFiles;
            FORMATETC contents = {(CLIPFORMAT)g_cfFileContents, NULL, DVASPECT_CONTENT, i, TYMED_ISTREAM};
            STGMEDIUM stream = {};
            if (FAILED(pData->GetData(&contents, &stream)))
                continue;
            std::string content;
            bool bWhole = ReadWhole(stream.pstm, content);
            ReleaseStgMedium(&stream);
            // A file the target could not read to its end is not made.
            if (!bWhole)
                continue;
            HANDLE hFile =
                CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
            DWORD written = 0;
            bool bWritten = hFile != INVALID_HANDLE_VALUE &&
                            WriteFile(hFile, content.data(), (DWORD)content.size(), &written, NULL) &&
                            written == content.size();
            if (hFile != INVALID_HANDLE_VALUE)
                CloseHandle(hFile);
            nRead += bWritten ? 1 : 0;
        }
        return "took " + std::to_string(nRead) + " of " + std::to_string(nFiles);
    }

    static void Settle(IDataObject* pData, bool bPaste)
    {
        if (bPaste)
            ReportMovingPaste(pData);
        else if (CDataObject* pMoved = CDataObject::FromOwn(pData))
            pMoved->CompleteMove();
        pData->Release();
    }

public:
    // What a target still holds when the process ends goes unsettled.
    void LetOffersGo()
    {
        for (auto& offered : m_offered)
            offered.second->Release();
        m_offered.clear();
    }

private:
    // The timer thread's own refresh: its minute shortened to a millisecond
    // until it fired. The pass under way may have read the old minute; the
    // next begins after the change, and passes lie one pause apart at least,
    // so one more for every pause in the refresh's minutes makes sure the
    // refresh was due in a pass that read the short minute.
    bool Tick()
    {
        CJobThread* pTimer = m_app.m_pTimerThread;
        if (!pTimer)
            return false;
        NSFTimerIntervals quick = {1, 0xFFFFFFFF, kTimerSleepMs};
        m_app.SetTimerIntervals(quick);
        LONG nRefreshMs = m_app.m_nRefreshMinutes > 0 ? m_app.m_nRefreshMinutes : 0;
        LONG nPasses = pTimer->GetPassCount() + 2 + nRefreshMs / (LONG)kTimerSleepMs;
        bool bRan = pTimer->WaitForPasses(nPasses, kTickTimeoutMs) != FALSE;
        NSFTimerIntervals quiet = {kQuietMinuteMs, 0xFFFFFFFF, kTimerSleepMs};
        m_app.SetTimerIntervals(quiet);
        return bRan;
    }

    // What queue B holds: its count, the session and the running job's type
    // and items.
    std::string Busy()
    {
        CJobRecord job;
        std::string text =
            std::to_string(m_app.PendingUploadCount()) + " jobs, " + (m_app.m_bLoggedIn ? "logged in" : "logged out");
        if (m_app.m_pUploadQueue->CopyCurrent(job))
        {
            text += ", running type " + std::to_string(job.m_nType);
            for (const UploadItem& item : job.m_vecItems)
                text += std::string(" ") + (LPCSTR)item.m_strCachePath;
        }
        return text;
    }

    // Until thread B has removed the last job and rewritten the saved jobs
    // after it.
    bool WaitIdle() { return m_app.m_pUploadQueue->WaitIdleSaved(kIdleTimeoutMs) != FALSE; }

    CNSFApp& m_app;
    // The data objects made by "offer", by their numbers.
    std::map<std::string, IDataObject*> m_offered;
    int m_nOffers = 0;
};
} // namespace

int main(int argc, char** argv)
{
    InitializeCriticalSection(&g_csOutput);
    DWORD savePause = argc > 1 ? (DWORD)atoi(argv[1]) : 0;
    SetCatalogSavePause(savePause);
    CreateThread(NULL, 0, DialogAnswerer, NULL, 0, NULL);
    // As a host loads the module: OLE and the clipboard formats of its data
    // objects.
    AfxSetInstanceHandle(GetModuleHandleA(NULL));
    if (!NSFGetApp()->InitInstance())
    {
        Answer("error the module did not start");
        TerminateProcess(GetCurrentProcess(), 1);
    }

    CModelDriver driver;
    if (!driver.Start())
    {
        Answer("error no session");
        TerminateProcess(GetCurrentProcess(), 1);
    }
    Answer("ready " + std::to_string(GetCurrentProcessId()));
    std::string line;
    while (ReadLine(line))
    {
        if (line.empty())
            continue;
        if (!driver.Obey(Words(line)))
            break;
    }
    // Ends as the module ends when its last window closes.
    driver.LetOffersGo();
    NSFGetApp()->ExitInstance();
    TerminateProcess(GetCurrentProcess(), 0);
    return 0;
}
