// A program made only of an application object: the framework's WinMain
// runs it. The exit code tells the test what happened (see test_mfc_app).
#include <afx.h>

#include <string.h>

namespace
{
class CStartExeApp : public CWinApp
{
public:
    CStartExeApp()
        : m_bInit(FALSE)
        , m_bRan(FALSE)
        , m_bSawApp(FALSE)
        , m_bBad(FALSE)
    {
    }

    BOOL InitInstance() override
    {
        m_bInit = TRUE;
        m_bBad = AfxGetApp() != this || m_hInstance != GetModuleHandleA(NULL) ||
                 AfxGetInstanceHandle() != m_hInstance || strcmp(m_pszAppName, "Start Test Program") != 0 ||
                 strcmp(m_pszExeName, "test_mfc_startexe") != 0;
        CString mode(m_lpCmdLine);
        mode.TrimLeft();
        mode.TrimRight();
        if (mode == "fail")
            return FALSE;
        if (mode == "run")
        {
            // Only Run's loop can see this message and end the program.
            static char fakeMainWnd;
            m_pMainWnd = reinterpret_cast<CWnd*>(&fakeMainWnd);
            MSG msg;
            PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);
            ::PostThreadMessageA(GetCurrentThreadId(), WM_APP, 7, 0);
        }
        return TRUE;
    }

    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (pMsg->message == WM_APP)
        {
            m_bSawApp = TRUE;
            PostQuitMessage((int)pMsg->wParam);
            return TRUE;
        }
        return CWinApp::PreTranslateMessage(pMsg);
    }

    int Run() override
    {
        m_bRan = TRUE;
        return CWinApp::Run();
    }

    // 100 + the WM_QUIT code + 1 InitInstance ran + 10 Run ran + 20 the
    // loop saw the message + 50 something was set up wrongly.
    int ExitInstance() override
    {
        return 100 + CWinApp::ExitInstance() + (m_bInit ? 1 : 0) + (m_bRan ? 10 : 0) + (m_bSawApp ? 20 : 0) +
               (m_bBad ? 50 : 0);
    }

private:
    BOOL m_bInit;
    BOOL m_bRan;
    BOOL m_bSawApp;
    BOOL m_bBad;
};

CStartExeApp theApp;
} // namespace
