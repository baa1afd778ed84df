// A DLL with an application object, as the shell extensions have: the
// framework's DLL start-up must run InitInstance at load and ExitInstance
// at unload.
#include <afx.h>

#include <stdio.h>
#include <string.h>

#include "StartCounters.h"

namespace
{
// Reads the START_COUNTERS_VARIABLE environment variable and parses it with %p as a pointer to
// StartCounters. It returns NULL when the variable is unset or unparsable, and the app then acts
// as a plain CWinApp.
StartCounters* CountersFromEnvironment()
{
    char text[64] = "";
    if (!GetEnvironmentVariableA(START_COUNTERS_VARIABLE, text, sizeof text))
        return NULL;
    void* p = NULL;
    return sscanf(text, "%p", &p) == 1 ? static_cast<StartCounters*>(p) : NULL;
}

class CStartDllApp : public CWinApp
{
public:
    CStartDllApp()
        : CWinApp("Start Test DLL")
        , m_pCounters(NULL)
    {
    }

    // Records into the counters the call count and what the framework set up: current app,
    // instance and resource handles, and names. bFailInit makes start-up report failure.
    BOOL InitInstance() override
    {
        m_pCounters = CountersFromEnvironment();
        if (!m_pCounters)
            return CWinApp::InitInstance();
        ++m_pCounters->nInit;
        m_pCounters->bAppIsCurrent = AfxGetApp() == this;
        m_pCounters->hInstance = m_hInstance;
        m_pCounters->hResource = AfxGetResourceHandle();
        lstrcpynA(m_pCounters->szAppName, m_pszAppName, sizeof m_pCounters->szAppName);
        lstrcpynA(m_pCounters->szExeName, m_pszExeName, sizeof m_pCounters->szExeName);
        return m_pCounters->bFailInit ? FALSE : CWinApp::InitInstance();
    }

    int ExitInstance() override
    {
        // Exits are counted only when InitInstance found the counters.
        if (m_pCounters)
            ++m_pCounters->nExit;
        return CWinApp::ExitInstance();
    }

private:
    StartCounters* m_pCounters;
};

CStartDllApp theApp;
} // namespace

// Loads string resource 301 and copies it to buf. lstrcpynA truncates to size characters including
// the terminator.
extern "C" void GetDllString(char* buf, int size)
{
    CString s;
    s.LoadString(301);
    lstrcpynA(buf, s, size);
}
