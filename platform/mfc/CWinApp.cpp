#include "CWinApp.h"
#include "AfxModule.h"
#include "CString.h"

#include <stdlib.h>
#include <string.h>

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

// Defined with the module entry points; referencing it links them into
// every module that has an application object.
void AfxLinkModuleEntry();

namespace
{
CWinApp* g_pApp = NULL;

// The file name of a module without folder and extension.
CString ModuleBaseName(HINSTANCE hInstance)
{
    char path[MAX_PATH + 1] = "";
    DWORD n = GetModuleFileNameA(hInstance, path, MAX_PATH);
    path[n < MAX_PATH ? n : MAX_PATH] = '\0';
    CString name(path);
    int slash = name.ReverseFind('\\');
    if (slash < 0)
        slash = name.ReverseFind('/');
    name = name.Mid(slash + 1);
    // A Winelib module started by the path of its ELF file ("x.exe.so")
    // is still module "x.exe".
    if (name.GetLength() > 3 && name.Right(3).CompareNoCase(".so") == 0)
        name = name.Left(name.GetLength() - 3);
    int dot = name.ReverseFind('.');
    if (dot > 0)
        name = name.Left(dot);
    return name;
}
} // namespace

CWinApp::CWinApp(LPCSTR lpszAppName)
    : m_pszAppName(lpszAppName ? strdup(lpszAppName) : NULL)
    , m_pszExeName(NULL)
    , m_hInstance(NULL)
    , m_hPrevInstance(NULL)
    , m_lpCmdLine(NULL)
    , m_nCmdShow(SW_SHOWNORMAL)
{
    g_pApp = this;
    // The application object belongs to the module, not to a thread run
    // by the framework: it is never deleted by a thread's end.
    m_bAutoDelete = FALSE;
    AfxLinkModuleEntry();
}

CWinApp::~CWinApp()
{
    free(const_cast<char*>(m_pszAppName));
    free(const_cast<char*>(m_pszExeName));
    if (g_pApp == this)
        g_pApp = NULL;
}

void CWinApp::AfxInitModule(HINSTANCE hInstance, LPSTR lpCmdLine, int nCmdShow)
{
    AfxSetInstanceHandle(hInstance);
    m_hInstance = hInstance;
    m_lpCmdLine = lpCmdLine;
    m_nCmdShow = nCmdShow;
    m_hThread = GetCurrentThread();
    m_nThreadID = GetCurrentThreadId();
    CString base = ModuleBaseName(hInstance);
    if (!m_pszExeName)
        m_pszExeName = strdup(base);
    if (!m_pszAppName)
    {
        CString title;
        if (!title.LoadString(AFX_IDS_APP_TITLE))
            title = base;
        m_pszAppName = strdup(title);
    }
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::Run()
{
    if (!m_pMainWnd)
        PostQuitMessage(0);
    return CWinThread::Run();
}

int CWinApp::ExitInstance()
{
    return CWinThread::ExitInstance();
}

int CWinApp::DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT)
{
    // The usual icon for the kind of box when the caller chose none.
    if ((nType & MB_ICONMASK) == 0)
    {
        switch (nType & MB_TYPEMASK)
        {
        case MB_OK:
        case MB_OKCANCEL:
            nType |= MB_ICONEXCLAMATION;
            break;
        case MB_YESNO:
        case MB_YESNOCANCEL:
            nType |= MB_ICONQUESTION;
            break;
        }
    }
    return ::MessageBoxA(NULL, lpszPrompt, m_pszAppName, nType);
}

HICON CWinApp::LoadIcon(UINT nIDResource) const
{
    return ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(nIDResource));
}

HICON CWinApp::LoadIcon(LPCSTR lpszResourceName) const
{
    return ::LoadIconA(AfxGetResourceHandle(), lpszResourceName);
}

HICON CWinApp::LoadStandardIcon(LPCSTR lpszIconName) const
{
    return ::LoadIconA(NULL, lpszIconName);
}

HCURSOR CWinApp::LoadCursor(UINT nIDResource) const
{
    return ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(nIDResource));
}

HCURSOR CWinApp::LoadCursor(LPCSTR lpszResourceName) const
{
    return ::LoadCursorA(AfxGetResourceHandle(), lpszResourceName);
}

HCURSOR CWinApp::LoadStandardCursor(LPCSTR lpszCursorName) const
{
    return ::LoadCursorA(NULL, lpszCursorName);
}

CWinApp* AfxGetApp()
{
    return g_pApp;
}

HRESULT AfxDllCanUnloadNow()
{
    return S_OK;
}
