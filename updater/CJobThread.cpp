/*
 * Runs one update pass on a worker thread. It reads the client version and update URL from the
 * settings key, downloads the server's answer into a work folder under the temp folder and asks
 * the prompt for consent. It then fetches each component with its detached signature, verifies the
 * bytes held in memory, and writes those same bytes over the file in the working directory after
 * backing up the old one. Progress and failures reach a window as posted messages. RunUpdate fixes
 * the order of the steps, which share m_bWorkFolderPrivate, the m_trust key loaded once before any
 * download, and each component's held handle and byte copy.
 */
#include "CJobThread.h"

#include "CDiskObject.h"
#include "CodePageText.h"
#include "CSystemPaths.h"
#include "CUpdateJobQueue.h"
#include "CUpdateTrust.h"
#include "FileSystemLinks.h"
#include "HttpDownload.h"
#include "ItemNames.h"
#include "IUpdatePrompt.h"
#include "PathInFolder.h"
#include "PrivateFolder.h"
#include "PublicAddress.h"
#include "RegistryKey.h"
#include "UpdateAnswer.h"
#include "UpdateMessages.h"

#include <string.h>

#include <algorithm>
#include <vector>

IMPLEMENT_DYNCREATE(CJobThread, CWinThread)

namespace
{
// The key that gives the version and update URL, and that SaveClientVersion writes the offered
// version back to.
const char kSettingsKey[] = "Software\\Parcelane\\Settings";
const char kApplicationName[] = "Parcelane Updater";

// Trimmed so that a settings value made only of spaces counts as empty in RunUpdate's check.
CString Trimmed(const CString& str)
{
    CString strResult(str);
    strResult.TrimLeft();
    strResult.TrimRight();
    return strResult;
}

// True for any existing entry, folders included; a path whose attributes cannot be read counts as
// absent.
BOOL FileExists(const CString& strPath)
{
    return GetFileAttributesA(strPath) != INVALID_FILE_ATTRIBUTES;
}

// Removes a file that is about to be written anew; a link is removed itself,
// so that nothing is written, nor deleted, where it leads.
void RemoveBeforeWriting(const CString& strPath)
{
    if (IsFileSystemLink(strPath))
        RemoveFileSystemLink(strPath);
    else
        DeleteFileA(strPath);
}

// Far above any component of the client; a larger download is no update.
const DWORD kMaxComponentBytes = 256 * 1024 * 1024;

// The whole file behind the handle, from its start.
BOOL ReadWhole(HANDLE hFile, std::vector<unsigned char>& bytes, CString& strReason)
{
    LARGE_INTEGER size;
    // A failed size query and a negative size are refused alike, before anything is allocated.
    if (!GetFileSizeEx(hFile, &size) || size.QuadPart < 0)
    {
        strReason = "its size cannot be read";
        return FALSE;
    }
    // The limit is 268435456 bytes, so a file of 268435457 bytes fails here and no buffer is made
    // for it.
    if (size.QuadPart > kMaxComponentBytes)
    {
        strReason.Format("it is larger than %lu bytes", (unsigned long)kMaxComponentBytes);
        return FALSE;
    }
    // Rewound, so the result does not depend on where the handle's file pointer stands.
    if (SetFilePointer(hFile, 0, NULL, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
    {
        strReason = "it cannot be read from its start";
        return FALSE;
    }
    // The buffer is sized once to the reported length; the loop below must fill it exactly.
    bytes.assign(static_cast<size_t>(size.QuadPart), 0);
    size_t nDone = 0;
    while (nDone < bytes.size())
    {
        DWORD dwRead = 0;
        // Reads at most 1 MiB at a time: a 2.5 MiB file takes reads of 1, 1 and 0.5 MiB.
        DWORD dwWanted = static_cast<DWORD>(std::min<size_t>(bytes.size() - nDone, 1024 * 1024));
        // A zero-byte read before the buffer is full means the file ended early; without this test
        // the loop would never end, and clearing keeps a partial buffer from reaching the caller.
        if (!ReadFile(hFile, &bytes[nDone], dwWanted, &dwRead, NULL) || dwRead == 0)
        {
            strReason = "it cannot be read whole";
            bytes.clear();
            return FALSE;
        }
        nDone += dwRead;
    }
    return TRUE;
}

// Writes the bytes as the file at strPath, then reads the file back: a file
// that does not hold exactly those bytes is not installed.
BOOL WriteExactly(const CString& strPath, const std::vector<unsigned char>& bytes, CString& strReason)
{
    // CREATE_ALWAYS truncates an existing file, and share mode 0 keeps other openers out while it
    // is written.
    HANDLE hFile = CreateFileA(strPath, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
    {
        strReason = "it cannot be created";
        return FALSE;
    }
    size_t nDone = 0;
    BOOL bWritten = TRUE;
    while (bWritten && nDone < bytes.size())
    {
        DWORD dwWritten = 0;
        DWORD dwWanted = static_cast<DWORD>(std::min<size_t>(bytes.size() - nDone, 1024 * 1024));
        // A short write ends the loop as a failure; nDone still counts what was written.
        bWritten = WriteFile(hFile, &bytes[nDone], dwWanted, &dwWritten, NULL) && dwWritten == dwWanted;
        nDone += dwWritten;
    }
    // The handle is closed whether or not writing failed, and a failed close counts as a failed
    // write.
    if (!CloseHandle(hFile) || !bWritten)
    {
        strReason = "it cannot be written whole";
        return FALSE;
    }
    // Opened afresh, so the check compares what is on disk, not what was handed to WriteFile.
    HANDLE hCheck =
        CreateFileA(strPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hCheck == INVALID_HANDLE_VALUE)
    {
        strReason = "it cannot be read back";
        return FALSE;
    }
    std::vector<unsigned char> written;
    CString strReadReason;
    BOOL bRead = ReadWhole(hCheck, written, strReadReason);
    CloseHandle(hCheck);
    // The whole file must equal the verified vector byte for byte; ReadWhole's own reason gives
    // way to one message.
    if (!bRead || written != bytes)
    {
        strReason = "the file written does not hold the verified bytes";
        return FALSE;
    }
    return TRUE;
}

// Expects strWorkFolder to end in a backslash, as AddBackslash makes it in RunUpdate.
CString SignatureFolder(const CString& strWorkFolder)
{
    return strWorkFolder + "signatures\\";
}

// HKEY_CURRENT_CONFIG, which RegistryKey does not take as a root: the same
// steps as RegistryKey::OpenKey with creation and RegistryKey::WriteString.
BOOL WriteCurrentConfigValue(LPCSTR pszPath, LPCSTR pszName, LPCSTR pszData)
{
    HKEY hKey = NULL;
    // A null or empty path writes into the root of HKEY_CURRENT_CONFIG; otherwise the key is
    // created, closed and reopened below with write access only.
    if (pszPath != NULL && *pszPath != '\0')
    {
        if (RegCreateKeyExA(HKEY_CURRENT_CONFIG, pszPath, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, NULL, &hKey,
                            NULL) != ERROR_SUCCESS)
            return FALSE;
        RegCloseKey(hKey);
    }
    // A too-long value is refused before it is written, though the key may already have been
    // created.
    if (strlen(pszData) > RegistryKey::MAX_STRING_LENGTH)
        return FALSE;
    if (RegOpenKeyExA(HKEY_CURRENT_CONFIG, pszPath ? pszPath : "", 0, KEY_WRITE, &hKey) != ERROR_SUCCESS)
        return FALSE;
    // The size counts the terminating NUL, as REG_SZ data holds it.
    LONG lResult = RegSetValueExA(hKey, pszName, 0, REG_SZ, (const BYTE*)pszData, (DWORD)strlen(pszData) + 1);
    RegCloseKey(hKey);
    return lResult == ERROR_SUCCESS;
}
} // namespace

// Keeps what follows the last backslash, then what follows the last slash: ".../files/app.dll"
// gives "app.dll", while a URL ending in "/" gives an empty name.
CString FileNameFromUrl(LPCSTR pszUrl)
{
    CString strName(pszUrl);
    int nSlash = strName.ReverseFind('\\');
    if (nSlash >= 0)
        strName = strName.Mid(nSlash + 1);
    nSlash = strName.ReverseFind('/');
    if (nSlash >= 0)
        strName = strName.Mid(nSlash + 1);
    return strName;
}

// "C:\tmp" becomes "C:\tmp\", "C:\tmp\" is unchanged, and an empty path becomes "\".
CString AddBackslash(LPCSTR pszPath)
{
    CString strPath(pszPath);
    if (strPath.IsEmpty() || strPath[strPath.GetLength() - 1] != '\\')
        strPath += '\\';
    return strPath;
}

// The name must pass IsValidItemName and differ from the answer file's name, compared without
// regard to case.
BOOL IsValidComponentFileName(LPCSTR pszName)
{
    // "updater.xml" would replace the answer whose entries are still to be read.
    return IsValidItemName(pszName) && CString(pszName).CompareNoCase("updater.xml") != 0;
}

// The stop event starts unsignalled and the run event signalled, both manual-reset, so WaitForWork
// returns 1 at once until the run event is reset.
CJobThread::CJobThread()
    : m_eventStop(FALSE, TRUE)
    , m_eventRun(TRUE, TRUE)
    , m_pQueue(NULL)
    , m_pPaths(CSystemPaths::Instance())
    , m_bWorkFolderPrivate(FALSE)
{
}

// Registers itself with the queue; the thread procedure is given the queue when there is one, else
// this object.
CJobThread::CJobThread(AFX_THREADPROC pfnThreadProc, CUpdateJobQueue* pQueue, const CUpdateOptions& options)
    : CWinThread(pfnThreadProc, NULL)
    , m_eventStop(FALSE, TRUE)
    , m_eventRun(TRUE, TRUE)
    , m_pQueue(pQueue)
    , m_pPaths(CSystemPaths::Instance())
    , m_options(options)
    , m_bWorkFolderPrivate(FALSE)
{
    if (m_pQueue != NULL)
    {
        m_pQueue->SetThread(this);
        m_pThreadParams = m_pQueue;
    }
    else
    {
        m_pThreadParams = this;
    }
}

CJobThread::~CJobThread() {}

BOOL CJobThread::InitInstance()
{
    return TRUE;
}

int CJobThread::ExitInstance()
{
    return CWinThread::ExitInstance();
}

// Returns 2 for stop, 1 for run and 0 on any other result; as stop comes first in the array, stop
// wins when both are signalled.
int CJobThread::WaitForWork()
{
    HANDLE handles[2] = {m_eventStop.m_hObject, m_eventRun.m_hObject};
    DWORD dwResult = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    if (dwResult == WAIT_OBJECT_0)
        return 2;
    if (dwResult == WAIT_OBJECT_0 + 1)
        return 1;
    if (dwResult == WAIT_TIMEOUT)
        return 3;
    return 0;
}

void CJobThread::Stop()
{
    // The object deletes itself when its procedure returns: wait on a
    // handle of our own, and touch nothing of it after the stop event.
    HANDLE hThread = NULL;
    // SYNCHRONIZE is the only access needed to wait on the duplicate.
    if (m_hThread != NULL)
        DuplicateHandle(GetCurrentProcess(), m_hThread, GetCurrentProcess(), &hThread, SYNCHRONIZE, FALSE, 0);
    HANDLE hStop = m_eventStop.m_hObject;
    ::SetEvent(hStop);
    // When the thread never started or duplication failed, Stop only signals and returns without
    // waiting.
    if (hThread != NULL)
    {
        WaitForSingleObject(hThread, INFINITE);
        CloseHandle(hThread);
    }
}

// Paths and the log are set up before CreateThread, since the thread runs as soon as it is created
// with default flags.
CJobThread* StartJobThread(AFX_THREADPROC pfnThreadProc, CUpdateJobQueue* pQueue, const CUpdateOptions& options)
{
    CJobThread* pThread = new CJobThread(pfnThreadProc, pQueue, options);
    CSystemPaths* pPaths = CSystemPaths::Instance();
    pPaths->Init();
    pThread->SetPaths(pPaths);

    CLogFile& log = pThread->GetLog();
    log.Open(pPaths->GetWorkingDirectory() + "log.txt", TRUE);
    log.SetApplicationName(kApplicationName);
    log.SetWithTime(TRUE);
    log.SetWithName(TRUE);
    log.SetEnabled(TRUE);

    if (!pThread->CreateThread())
    {
        // Undoes the constructor's registration with the queue before the object is deleted.
        if (pQueue != NULL)
            pQueue->SetThread(NULL);
        delete pThread;
        return NULL;
    }
    return pThread;
}

// Only the downloading message carries text from CopyMessageText; when the post fails no window
// receives it, so it is freed here.
void CJobThread::Post(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    if (!PostMessageA(hWnd, nMessage, wParam, lParam) && nMessage == WM_UPDATE_DOWNLOADING)
        FreeMessageText(reinterpret_cast<LPSTR>(wParam));
}

// Returns 0 so callers can end with its result; the message pointer travels as wParam and the show
// flag as lParam, and every caller here passes a string literal.
int CJobThread::Fail(HWND hWnd, LPCSTR pszMessage, BOOL bShow, BOOL bLog)
{
    if (bLog)
        m_log.Write("%s", pszMessage);
    Post(hWnd, WM_UPDATE_ERROR, reinterpret_cast<WPARAM>(pszMessage), bShow ? 1 : 0);
    return 0;
}

void CJobThread::PrepareWorkFolders(const CString& strWorkFolder, const CString& strBackupFolder)
{
    // The folders in the work folder are refused as links, as the work
    // folder is: a linked backup or signature folder would take the run's
    // files wherever it leads. One that cannot be made is the failure of the
    // step that needs it.
    CDiskObject disk;
    // The work folder's privacy alone sets m_bWorkFolderPrivate; a linked subfolder clears it,
    // while a subfolder that cannot be made private does not.
    disk.CreateDirectory(strWorkFolder);
    m_bWorkFolderPrivate = MakeFolderPrivate(strWorkFolder);
    for (const CString& strFolder : {strBackupFolder, SignatureFolder(strWorkFolder)})
    {
        if (IsFileSystemLink(strFolder))
        {
            m_bWorkFolderPrivate = FALSE;
            continue;
        }
        disk.CreateDirectory(strFolder);
        MakeFolderPrivate(strFolder);
    }
}

CString CJobThread::CheckedKeyFile(const CString& strWorkFolder)
{
    // No configured key file gives an empty path, which is what m_trust.Load then receives.
    CString strKeyFile = m_options.m_strTrustKeyFile;
    if (strKeyFile.IsEmpty())
        return strKeyFile;
    CDiskObject disk;
    disk.QualifyFile(strKeyFile);
    // A key file that an update could overwrite would trust whatever the
    // update brings.
    if (IsPathInFolder(strKeyFile, m_pPaths->GetWorkingDirectory()) || IsPathInFolder(strKeyFile, strWorkFolder))
    {
        m_log.Write("The trusted key file %s lies in a folder that updates write; it is not used.", (LPCSTR)strKeyFile);
        return CString();
    }
    return strKeyFile;
}

// Returns 1 when the run ends without Fail being called, including when the settings key is
// missing, and 0 through Fail on every other stop.
int CJobThread::RunUpdate(HWND hWnd)
{
    m_log.Write("Checking for Parcelane updates");

    CString strWorkFolder = AddBackslash(m_pPaths->GetTempFolder() + "Parcelane_updates");
    CString strBackupFolder = AddBackslash(strWorkFolder + "rollback");
    PrepareWorkFolders(strWorkFolder, strBackupFolder);
    // Read here, before anything is downloaded, and never again in this run:
    // whatever a download writes cannot become a trusted key.
    m_trust.Load(CheckedKeyFile(strWorkFolder));

    RegistryKey settings;
    // A missing settings key ends the run quietly with only the finished message; nothing is
    // reported as an error.
    if (!settings.OpenKey(kSettingsKey, FALSE))
    {
        Post(hWnd, WM_UPDATE_FINISHED);
        return 1;
    }
    CString strVersion = Trimmed(settings.ReadString("version", ""));
    CString strUrl = Trimmed(settings.ReadString("update url", DEFAULT_UPDATE_URL));
    if (strVersion.IsEmpty() || strUrl.IsEmpty())
        return Fail(hWnd, "Parcelane Update url or client version is not valid", TRUE);

    CString strRequest;
    // The version is the registry's text: encoded, a "&" or "#" in it cannot
    // add to or cut the query.
    strRequest.Format("%s?client=WIN&current_version=%s", (LPCSTR)strUrl,
                      (LPCSTR)PercentEncodeSegment(AnsiToUtf8(strVersion)));
    CString strAnswer = strWorkFolder + "updater.xml";
    // Removed first, so a failed download cannot leave an older answer behind to be parsed, and a
    // link there is removed rather than followed.
    if (FileExists(strAnswer))
        RemoveBeforeWriting(strAnswer);
    Post(hWnd, WM_UPDATE_CHECKING);

    if (!DownloadUrl(strRequest, strAnswer))
        return Fail(hWnd, "Error communicating with Parcelane server.", TRUE);

    CString strOffered;
    // An answer without a version is logged as no update and sent to the window without showing it
    // and without logging the message itself.
    if (!ParseVersion(strAnswer, strOffered))
    {
        m_log.Write("No updates available.");
        return Fail(hWnd, "Version number not available in the response.", FALSE, FALSE);
    }

    // Without a prompt the run counts as cancelled.
    int nAnswer = m_options.m_pPrompt != NULL ? m_options.m_pPrompt->AskToUpdate() : IDCANCEL;
    if (nAnswer != IDOK)
        return Fail(hWnd, "User cancelled action...", TRUE);

    CUpdateComponentList components;
    // Components are parsed only after consent, and every URL is checked before the first
    // download.
    if (!ParseComponents(strAnswer, components) || !HasOnlyUrlTexts(components))
        return Fail(hWnd, "Invalid Response from server.", TRUE);
    Post(hWnd, WM_UPDATE_CONFIRMED);

    // All components are downloaded and verified before any is installed, so a bad signature on
    // the last one leaves the install folder untouched.
    if (!DownloadComponents(components, hWnd, strWorkFolder))
        return Fail(hWnd, "Error downloading components.", TRUE, FALSE);
    if (!InstallComponents(components, strBackupFolder))
        return Fail(hWnd, "Error updating components.", TRUE, FALSE);

    CRegistryEntryList entries;
    // Registry entries are optional: an answer without them skips this step, and the run goes on
    // whatever ApplyRegistryEntries returns.
    if (ParseRegistryEntries(strAnswer, entries))
        ApplyRegistryEntries(entries);
    Post(hWnd, WM_UPDATE_FINISHED);

    // Installed but not recorded, the same update would be offered again:
    // that is no success.
    if (!SaveClientVersion(strOffered))
    {
        m_log.Write("Updating registry key %s failed.", "version");
        return Fail(hWnd, "Error updating components.", TRUE, FALSE);
    }
    Post(hWnd, WM_UPDATE_SUCCESS);
    Post(hWnd, WM_UPDATE_FINISHED);
    return 1;
}

// bAnyLength clears only the overall deadline, for component files; the answer and the signatures
// keep every limit in m_options.m_timeouts.
BOOL CJobThread::DownloadUrl(LPCSTR pszUrl, LPCSTR pszFile, BOOL bAnyLength)
{
    DWORD dwLength = 0;
    LONG lResult = 0;
    DownloadTimeouts timeouts = m_options.m_timeouts;
    if (bAnyLength)
        timeouts.dwDeadlineMs = 0;
    if (HttpDownloadToFile(pszUrl, dwLength, lResult, pszFile, "", timeouts))
        return TRUE;
    m_log.Write("Error communicating with Parcelane server : Error code - %ld", (long)lResult);
    if (lResult == DOWNLOAD_TOO_SLOW)
        m_log.Write(
            "The server did not answer within the time allowed, or sent too slowly; the download was given up.");
    else if (lResult == DOWNLOAD_PEERS_HANGING)
        m_log.Write("Downloads given up earlier still wait on their servers; no request is sent until they end.");
    return FALSE;
}

// The first component URL that fails IsUrlText stops the check, and only that one is logged.
BOOL CJobThread::HasOnlyUrlTexts(const CUpdateComponentList& components)
{
    for (int i = 0; i < components.GetSize(); i++)
    {
        if (!IsUrlText(components[i]->m_strUrl))
        {
            m_log.Write("The component URL \"%s\" holds a control character or a space.",
                        (LPCSTR)CLogFile::Escaped(components[i]->m_strUrl));
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CJobThread::DownloadComponents(CUpdateComponentList& components, HWND hWnd, const CString& strWorkFolder)
{
    // An empty list succeeds before the privacy check, so an answer with no components needs no
    // private work folder.
    if (components.GetSize() == 0)
        return TRUE;
    if (!m_bWorkFolderPrivate)
    {
        m_log.Write("The work folder %s or a folder in it is a link or not private to the user; nothing is "
                    "downloaded.",
                    (LPCSTR)strWorkFolder);
        return FALSE;
    }
    // Signatures have a folder of their own, so no component can replace
    // the signature of another, nor the other way round.
    CString strSignatureFolder = SignatureFolder(strWorkFolder);

    for (int i = 0; i < components.GetSize(); i++)
    {
        CUpdateComponent* pComponent = components[i];
        CString strName = FileNameFromUrl(pComponent->m_strUrl);
        if (!IsValidComponentFileName(strName))
        {
            m_log.Write("The component file name \"%s\" is not valid.", (LPCSTR)CLogFile::Escaped(strName));
            return FALSE;
        }
        CString strLocal = strWorkFolder + strName;
        // The copied name goes to the window as wParam; Post frees it when posting fails.
        Post(hWnd, WM_UPDATE_DOWNLOADING, reinterpret_cast<WPARAM>(CopyMessageText(strName)));
        // A new file, never one written through a link that an earlier name
        // left in the work folder (onto the key file, say).
        RemoveBeforeWriting(strLocal);
        if (!DownloadUrl(pComponent->m_strUrl, strLocal, TRUE))
        {
            m_log.Write("Error communicating with Parcelane server");
            return FALSE;
        }
        // Held before it is verified and until it is installed: no writer can
        // change, replace or delete the file in between, however long the
        // later downloads take.
        pComponent->m_hLocal =
            CreateFileA(strLocal, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
        // The handle shares reading only, so writes and deletes of the file fail while it is held;
        // on failure nothing is left in the work folder.
        if (pComponent->m_hLocal == INVALID_HANDLE_VALUE)
        {
            m_log.Write("The downloaded file %s cannot be held against writers.", (LPCSTR)CLogFile::Escaped(strName));
            DeleteFileA(strLocal);
            return FALSE;
        }

        // For "app.dll" the signature is "signatures\app.dll.sig" in the work folder, downloaded
        // from the component URL with ".sig" appended.
        CString strSignature = strSignatureFolder + strName + ".sig";
        CString strReason;
        BOOL bVerified = FALSE;
        // The bytes read through the held handle are the ones verified and, later, the ones
        // installed.
        if (!ReadWhole(pComponent->m_hLocal, pComponent->m_bytes, strReason))
        {
            m_log.Write("The downloaded file %s cannot be read : %s", (LPCSTR)CLogFile::Escaped(strName),
                        (LPCSTR)CLogFile::Escaped(strReason));
            pComponent->ReleaseLocal();
            DeleteFileA(strLocal);
            return FALSE;
        }
        if (IsFileSystemLink(strSignatureFolder))
        {
            strReason = "the signature folder is a link";
        }
        else
        {
            RemoveBeforeWriting(strSignature);
            // The signature download keeps the overall deadline, unlike the component itself.
            bVerified = DownloadUrl(pComponent->m_strUrl + ".sig", strSignature);
            if (!bVerified)
                strReason = "its signature could not be downloaded";
            else
                bVerified = m_trust.VerifyComponentBytes(strName, pComponent->m_bytes.data(),
                                                         pComponent->m_bytes.size(), strSignature, strReason);
        }
        // Every failure path releases the handle and deletes the download; the signature is
        // deleted only when its folder is not a link.
        if (!bVerified)
        {
            m_log.Write("The signature of %s did not verify : %s", (LPCSTR)CLogFile::Escaped(strName),
                        (LPCSTR)CLogFile::Escaped(strReason));
            pComponent->ReleaseLocal();
            DeleteFileA(strLocal);
            if (!IsFileSystemLink(strSignatureFolder))
                DeleteFileA(strSignature);
            return FALSE;
        }
        // Set only once verification passed; InstallComponent refuses to write a component without
        // m_bVerified.
        pComponent->m_bVerified = TRUE;
        pComponent->m_strLocalPath = strLocal;
        pComponent->m_strFileName = strName;
    }
    return TRUE;
}

BOOL CJobThread::InstallComponents(CUpdateComponentList& components, const CString& strBackupFolder)
{
    // Stops at the first component that fails; those installed before it stay installed.
    for (int i = 0; i < components.GetSize(); i++)
    {
        CUpdateComponent* pComponent = components[i];
        if (!InstallComponent(*pComponent, strBackupFolder))
        {
            m_log.Write("Updating file %s failed.", (LPCSTR)CLogFile::Escaped(pComponent->m_strFileName));
            return FALSE;
        }
        m_log.Write("Updated file %s.", (LPCSTR)CLogFile::Escaped(pComponent->m_strFileName));
    }
    return TRUE;
}

BOOL CJobThread::InstallComponent(CUpdateComponent& component, const CString& strBackupFolder)
{
    // The held download is let go when its install ends, whatever the outcome.
    struct ReleaseOnReturn
    {
        CUpdateComponent& component;
        ~ReleaseOnReturn() { component.ReleaseLocal(); }
    } release = {component};
    CString strInstallFolder = m_pPaths->GetWorkingDirectory();
    CString strTarget = strInstallFolder + component.m_strFileName;
    // For "app.dll" the old file is renamed to "app.dll_temp" in the install folder.
    CString strAside = strTarget + "_temp";
    CDiskObject disk;

    BOOL bMovedAside = FALSE;
    if (FileExists(strTarget))
    {
        // Checked again here: the folder may have been swapped for a link
        // while the downloads ran.
        if (IsFileSystemLink(strBackupFolder))
        {
            m_log.Write("Backing up file %s failed : the backup folder is a link",
                        (LPCSTR)CLogFile::Escaped(component.m_strFileName));
            return FALSE;
        }
        // A backup left from an earlier run is removed first, or only the link itself when it is
        // one.
        RemoveBeforeWriting(strBackupFolder + component.m_strFileName);
        if (!disk.CopyFileAs(strTarget, strBackupFolder, component.m_strFileName))
        {
            m_log.Write("Backing up file %s failed : %s", (LPCSTR)CLogFile::Escaped(component.m_strFileName),
                        (LPCSTR)CLogFile::Escaped(disk.GetErrorMessage()));
            return FALSE;
        }
        // A file in use cannot be replaced, but it can be renamed; when the
        // name is taken, the copy below replaces the file in place.
        bMovedAside = disk.RenameFile(strTarget, strAside);
    }

    // The verified bytes, not the work file: whatever happened to that file
    // or its folder since, nothing else reaches the install folder.
    if (IsFileSystemLink(strTarget))
        RemoveFileSystemLink(strTarget);
    // Stays as the logged reason when the component was never verified, since WriteExactly is then
    // not called.
    CString strReason = "its bytes were not verified";
    if (!component.m_bVerified || !WriteExactly(strTarget, component.m_bytes, strReason))
    {
        m_log.Write("Copying file %s failed : %s", (LPCSTR)CLogFile::Escaped(component.m_strFileName),
                    (LPCSTR)CLogFile::Escaped(strReason));
        // When the old file was moved aside, the partial target is deleted and the old file
        // renamed back to its name.
        if (bMovedAside)
            DeleteFileA(strTarget);
        if (bMovedAside && !disk.RenameFile(strAside, strTarget))
            m_log.Write("Restoring file %s failed.", (LPCSTR)CLogFile::Escaped(component.m_strFileName));
        return FALSE;
    }

    // A failed registration is only logged; the file still counts as installed.
    if (component.m_bDll)
    {
        if (RegisterDll(strTarget))
            m_log.Write("Registered Dll %s.", (LPCSTR)CLogFile::Escaped(component.m_strFileName));
        else
            m_log.Write("Registering Dll %s failed.", (LPCSTR)CLogFile::Escaped(component.m_strFileName));
    }
    return TRUE;
}

BOOL CJobThread::RegisterDll(LPCSTR pszPath)
{
    typedef HRESULT(STDAPICALLTYPE * RegisterServerFn)();
    // CoUninitialize is called only when this initialisation succeeded, S_FALSE included, which
    // keeps the calls balanced.
    HRESULT hrCom = CoInitialize(NULL);
    BOOL bRegistered = FALSE;
    // The library stays loaded for the rest of the process.
    HMODULE hModule = LoadLibraryA(pszPath);
    if (hModule != NULL)
    {
        // Cast through a plain function pointer type to reach the registration function's own
        // signature.
        RegisterServerFn pfnRegister = reinterpret_cast<RegisterServerFn>(
            reinterpret_cast<void (*)()>(GetProcAddress(hModule, "DllRegisterServer")));
        bRegistered = pfnRegister != NULL && SUCCEEDED(pfnRegister());
    }
    if (SUCCEEDED(hrCom))
        CoUninitialize();
    return bRegistered;
}

// Each entry is verified against m_trust before it is written; the first entry that fails either
// step stops the rest.
BOOL CJobThread::ApplyRegistryEntries(CRegistryEntryList& entries)
{
    for (int i = 0; i < entries.GetSize(); i++)
    {
        const CRegistryEntry& entry = *entries[i];
        CString strReason;
        if (!m_trust.VerifyRegistryEntry(entry, strReason))
        {
            m_log.Write("The signature of registry key %s did not verify : %s",
                        (LPCSTR)CLogFile::Escaped(entry.m_strKey), (LPCSTR)CLogFile::Escaped(strReason));
            m_log.Write("Updating registry key %s failed.", (LPCSTR)CLogFile::Escaped(entry.m_strKey));
            return FALSE;
        }
        if (!WriteRegistryEntry(entry.m_strHkey, entry.m_strPath, entry.m_strKey, entry.m_strValue))
        {
            m_log.Write("Updating registry key %s failed.", (LPCSTR)CLogFile::Escaped(entry.m_strKey));
            return FALSE;
        }
        m_log.Write("Updated registry key %s.", (LPCSTR)CLogFile::Escaped(entry.m_strKey));
    }
    return TRUE;
}

BOOL CJobThread::WriteRegistryEntry(LPCSTR pszHive, LPCSTR pszPath, LPCSTR pszName, LPCSTR pszData)
{
    CString strHive(pszHive);
    // HKEY_CURRENT_CONFIG takes its own path, since RegistryKey does not take it as a root.
    if (strHive == "HKEY_CURRENT_CONFIG")
        return WriteCurrentConfigValue(pszPath, pszName, pszData);

    // Names are matched exactly, so any unmatched hive name, however spelled, writes under
    // HKEY_CURRENT_USER.
    HKEY hRoot = HKEY_CURRENT_USER;
    if (strHive == "HKEY_CLASSES_ROOT")
        hRoot = HKEY_CLASSES_ROOT;
    else if (strHive == "HKEY_LOCAL_MACHINE")
        hRoot = HKEY_LOCAL_MACHINE;
    else if (strHive == "HKEY_USERS")
        hRoot = HKEY_USERS;

    RegistryKey key;
    key.SetRoot(hRoot);
    // TRUE creates the key when it does not exist.
    if (!key.OpenKey(pszPath, TRUE))
        return FALSE;
    return key.WriteString(pszName, pszData);
}

// Written to the same key and value that RunUpdate reads the version from, so the next run asks
// with this version.
BOOL CJobThread::SaveClientVersion(LPCSTR pszVersion)
{
    return WriteRegistryEntry("HKEY_CURRENT_USER", kSettingsKey, "version", pszVersion);
}
