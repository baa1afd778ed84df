// The application object: one global instance per module (EXE or DLL).
// Its constructor makes it the module's current application (AfxGetApp);
// the module start-up then runs InitInstance, and ExitInstance at the end:
// for a DLL on process attach and detach (the framework's DllMain), for a
// program in the framework's WinMain (InitInstance; Run when it returned
// TRUE; ExitInstance either way, its result being the exit code).
#pragma once

#include "CWinThread.h"

#include <windows.h>

// String-table id of the application's title, used as its name when the
// constructor was given none.
#define AFX_IDS_APP_TITLE 0xE000

class CWinApp : public CWinThread
{
    DECLARE_DYNAMIC(CWinApp)

public:
    explicit CWinApp(LPCSTR lpszAppName = NULL);
    virtual ~CWinApp();

    BOOL InitInstance() override;
    // Without a main window there is nothing to end the loop, so the
    // program quits at once.
    int Run() override;
    int ExitInstance() override;

    // Message boxes of AfxMessageBox: owner none, caption m_pszAppName.
    virtual int DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt);

    HICON LoadIcon(UINT nIDResource) const;
    HICON LoadIcon(LPCSTR lpszResourceName) const;
    HICON LoadStandardIcon(LPCSTR lpszIconName) const;
    HCURSOR LoadCursor(UINT nIDResource) const;
    HCURSOR LoadCursor(LPCSTR lpszResourceName) const;
    HCURSOR LoadStandardCursor(LPCSTR lpszCursorName) const;

    // Our controls need no 3-D library; kept for the start-up code.
    BOOL Enable3dControls() { return TRUE; }
    BOOL Enable3dControlsStatic() { return TRUE; }

    // Help command target (no help file is installed).
    void OnHelp() {}

    // Fills the module fields; called by the start-up before InitInstance.
    void AfxInitModule(HINSTANCE hInstance, LPSTR lpCmdLine, int nCmdShow);

    LPCSTR m_pszAppName;
    LPCSTR m_pszExeName;
    HINSTANCE m_hInstance;
    HINSTANCE m_hPrevInstance;
    LPSTR m_lpCmdLine;
    int m_nCmdShow;
};

// The module's application object, or NULL when it has none.
CWinApp* AfxGetApp();

// What the framework's DllCanUnloadNow needs: it holds no objects of its own.
HRESULT AfxDllCanUnloadNow();

// Our framework hosts no ActiveX controls; kept for the start-up code.
inline void AfxEnableControlContainer() {}
