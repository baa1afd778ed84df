// What this library calls in the user-interface library, which builds on
// this one and is never reached from here directly: the shell folder's own
// operations that job thread A runs for renames, new folders and deletions,
// the windows that jobs open, the login dialog of the application object
// and the measure of a path in a message box.
// The windows are the user-interface library's dialogs, which it installs
// (CJobWindows::Install) in every program that holds the module's code,
// unless a test installs others; the folder operations are installed by the
// shell folder. Until they are, the folder jobs do nothing (result
// E_NOTIMPL).
#pragma once

#include "afx.h"

#include <windows.h>
#include <shlobj.h>
#include <time.h>

class CNSFShellFolder;

class IJobFolderOperations
{
public:
    // The folder's IShellFolder::SetNameOf with no owner window and no
    // flags; *ppidlNew receives the renamed item's new ID.
    virtual HRESULT SetNameOf(CNSFShellFolder* pFolder, LPCITEMIDLIST pidl, LPCWSTR pszNewName,
                              LPITEMIDLIST* ppidlNew) = 0;
    // CNSFShellFolder::CreateNewFolder: 1 created, 0 failed (reported),
    // E_FAIL for an invalid name.
    virtual int CreateNewFolder(CNSFShellFolder* pFolder, LPCSTR pszName) = 0;
    // CNSFShellFolder::DeleteItems.
    virtual HRESULT DeleteItems(CNSFShellFolder* pFolder, LPCITEMIDLIST* apidl, UINT cidl) = 0;

protected:
    ~IJobFolderOperations() {}
};

class IJobWindows
{
public:
    // The Publish Result dialog, modal and ownerless on the calling thread.
    virtual void ShowPublishResult(LPCSTR pszText) = 0;
    // A new upload progress window, modeless, owned by the desktop window,
    // shown; it deletes itself once the user closes it after its job ended.
    // NULL when it cannot be made.
    virtual HWND OpenUploadProgress() = 0;
    // Confirm File Replace, modal and ownerless on the calling thread:
    // IDYES, IDC_YES_TO_ALL (229), IDNO or IDCANCEL. Sizes in bytes, whole.
    virtual int ConfirmReplace(LPCSTR pszNewPath, ULONGLONG nExistingSize, time_t tExistingTime, ULONGLONG nNewSize,
                               const FILETIME& ftNewTime) = 0;

protected:
    ~IJobWindows() {}
};

// What the login dialog shows and, once confirmed, what the user entered.
struct LoginDialogValues
{
    CString strServerName; // shown only
    CString strUserName;
    CString strPassword;     // the text of the password field
    CString strPasswordUtf8; // once confirmed: that text as typed, in UTF-8
    BOOL bRemember;
    BOOL bUseSSL;
    BOOL bUseProxy;
    int nPort;
    CString strContext;
    int nRefreshMinutes;
    int nAutoLogoutMinutes;
    CString strProxyServer;
    CString strProxyUser;
    CString strProxyPassword;
};

class ILoginWindow
{
public:
    // The login dialog over *pValues, modal and ownerless on the calling
    // thread: TRUE when confirmed (*pValues then holds the entries), FALSE
    // when cancelled (*pValues unchanged).
    virtual BOOL RunLogin(LoginDialogValues* pValues) = 0;

protected:
    ~ILoginWindow() {}
};

// How a message box shows a path (UTF-8): whole, or shortened in its middle
// so that the box fits on the screen.
class IBoxPathShortener
{
public:
    virtual CString Shorten(LPCSTR pszUtf8) const = 0;

protected:
    ~IBoxPathShortener() {}
};

// NULL uninstalls.
void SetJobFolderOperations(IJobFolderOperations* pOperations);
IJobFolderOperations* GetJobFolderOperations();
// NULL goes back to the dialogs.
void SetJobWindows(IJobWindows* pWindows);
// NULL while neither the dialogs nor others are installed.
IJobWindows* GetJobWindows();
// The user-interface library's dialogs, for GetJobWindows and
// GetLoginWindow.
void SetDialogWindows(IJobWindows* pJobWindows, ILoginWindow* pLoginWindow);
// NULL while the dialogs are not installed.
ILoginWindow* GetLoginWindow();
// The user-interface library's measure, installed with its dialogs.
void SetBoxPathShortener(const IBoxPathShortener* pShortener);
// NULL while none is installed: paths are shown whole.
const IBoxPathShortener* GetBoxPathShortener();
