// The application object and its start-up: message boxes, run-time
// classes, a DLL whose load and unload run InitInstance and ExitInstance,
// and a program run by the framework's WinMain.
#include "WinTest.h"

#include <afx.h>

#include <stdio.h>
#include <string>

#include "StartCounters.h"

namespace
{
// The program's one application object. It is global, so it is constructed before any test runs,
// and AfxGetApp returns it.
class CTestApp : public CWinApp
{
public:
    CTestApp()
        : CWinApp("Parcelane 0.7")
    {
    }
};

CTestApp theApp;

// What a message box of this thread showed; it presses one button.
struct BoxSeen
{
    bool found = false;
    std::string caption;
    std::string text;
    HWND owner = NULL;
    HICON icon = NULL;
};

// threadId is the thread that shows the box, and button is the control id the watcher clicks.
struct BoxWatch
{
    DWORD threadId;
    int button;
    BoxSeen seen;
};

// EnumThreadWindows callback. It skips windows that are not visible dialogs of class "#32770". It
// stores the first match and returns FALSE to stop the enumeration.
BOOL CALLBACK FindBox(HWND hwnd, LPARAM lParam)
{
    char cls[32] = "";
    GetClassNameA(hwnd, cls, sizeof cls);
    if (strcmp(cls, "#32770") != 0 || !IsWindowVisible(hwnd))
        return TRUE;
    *reinterpret_cast<HWND*>(lParam) = hwnd;
    return FALSE;
}

// Polls up to 500 times at 20 ms, which is about 10 s. It reads the caption, text, owner and icon
// from the box's controls. It then posts the click rather than sending it, so this thread never
// waits on the box's modal loop. Returns 1 if no box appeared.
UINT WatchBox(LPVOID p)
{
    BoxWatch* w = static_cast<BoxWatch*>(p);
    for (int i = 0; i < 500; ++i)
    {
        HWND box = NULL;
        EnumThreadWindows(w->threadId, FindBox, (LPARAM)&box);
        if (box)
        {
            char buf[512] = "";
            GetWindowTextA(box, buf, sizeof buf);
            w->seen.caption = buf;
            GetDlgItemTextA(box, 0xFFFF, buf, sizeof buf);
            w->seen.text = buf;
            w->seen.owner = GetWindow(box, GW_OWNER);
            w->seen.icon = (HICON)SendDlgItemMessageA(box, 0x0440, STM_GETICON, 0, 0);
            w->seen.found = true;
            PostMessageA(box, WM_COMMAND, MAKEWPARAM(w->button, BN_CLICKED), (LPARAM)GetDlgItem(box, w->button));
            return 0;
        }
        Sleep(20);
    }
    return 1;
}

// Shows the box through fn on this thread while a watcher answers it.
template <class Fn> int ShowAndAnswer(int button, BoxSeen& seen, Fn fn)
{
    BoxWatch watch = {GetCurrentThreadId(), button, BoxSeen()};
    // The thread is created suspended so auto-delete can be turned off before it can finish.
    // Otherwise it could delete itself while m_hThread is still read and the object deleted below.
    CWinThread* watcher = AfxBeginThread(WatchBox, &watch, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    watcher->m_bAutoDelete = FALSE;
    watcher->ResumeThread();
    // fn blocks inside the modal box until the watcher posts its click.
    int result = fn();
    // The wait of up to 15 s covers the watcher's 10 s of polling. watch lives on this stack, so
    // the watcher must be done before it is copied and the function returns.
    WaitForSingleObject(watcher->m_hThread, 15000);
    delete watcher;
    seen = watch.seen;
    return result;
}
} // namespace

TEST(CWinAppTest, CurrentApplicationAndResources)
{
    EXPECT_EQ(&theApp, AfxGetApp());
    EXPECT_STREQ("Parcelane 0.7", theApp.m_pszAppName);
    EXPECT_EQ(GetModuleHandleA(NULL), AfxGetInstanceHandle());
    EXPECT_EQ(GetModuleHandleA(NULL), AfxGetResourceHandle());
    EXPECT_EQ(&theApp, AfxGetThread()) << "outside framework threads the application stands in";
    EXPECT_NE((HICON)NULL, theApp.LoadStandardIcon(IDI_ASTERISK));
    EXPECT_EQ(S_OK, AfxDllCanUnloadNow());
}

TEST(AfxMessageBoxTest, OwnerlessWithTheApplicationsNameAndUsualIcon)
{
    BoxSeen seen;
    // With no type flags the box gets the exclamation icon and no owner. The text, with its
    // trailing newline, is shown as given.
    int r = ShowAndAnswer(IDOK, seen, [] { return AfxMessageBox("Unable to connect to server \n"); });
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(IDOK, r);
    EXPECT_EQ("Parcelane 0.7", seen.caption);
    EXPECT_EQ("Unable to connect to server \n", seen.text);
    EXPECT_EQ((HWND)NULL, seen.owner);
    EXPECT_EQ(LoadIconA(NULL, IDI_EXCLAMATION), seen.icon);

    // 201 is loaded as a string resource. MB_YESNO with no icon flag gets the question icon, and
    // the pressed IDNO is returned.
    r = ShowAndAnswer(IDNO, seen, [] { return AfxMessageBox(201, MB_YESNO); });
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(IDNO, r);
    EXPECT_EQ("Delete these items?", seen.text);
    EXPECT_EQ(LoadIconA(NULL, IDI_QUESTION), seen.icon);

    r = ShowAndAnswer(IDOK, seen, [] { return AfxMessageBox("Done", MB_OK | MB_ICONINFORMATION); });
    EXPECT_EQ(LoadIconA(NULL, IDI_ASTERISK), seen.icon) << "an explicit icon is kept";
}

namespace
{
class CShape : public CObject
{
    DECLARE_DYNAMIC(CShape)
};
IMPLEMENT_DYNAMIC(CShape, CObject)

class CCircle : public CShape
{
    DECLARE_DYNCREATE(CCircle)
};
IMPLEMENT_DYNCREATE(CCircle, CShape)

// Derives from a base without run-time class of its own: its base class
// is the nearest one that has it.
class CTestJobThread : public CWinThread
{
    DECLARE_DYNCREATE(CTestJobThread)
};
IMPLEMENT_DYNCREATE(CTestJobThread, CWinThread)
} // namespace

TEST(CRuntimeClassTest, KindsAndCreationByName)
{
    CCircle circle;
    EXPECT_TRUE(circle.IsKindOf(RUNTIME_CLASS(CCircle)));
    EXPECT_TRUE(circle.IsKindOf(RUNTIME_CLASS(CShape)));
    EXPECT_TRUE(circle.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(circle.IsKindOf(RUNTIME_CLASS(CWinThread)));
    EXPECT_STREQ("CCircle", circle.GetRuntimeClass()->m_lpszClassName);

    // Creation by name works only for classes registered with IMPLEMENT_DYNCREATE. The new object
    // belongs to the caller, hence the delete below.
    CObject* made = CRuntimeClass::CreateObject("CTestJobThread");
    ASSERT_NE((CObject*)NULL, made);
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CWinThread)));
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_STREQ("CTestJobThread", made->GetRuntimeClass()->m_lpszClassName);
    delete made;

    EXPECT_EQ(RUNTIME_CLASS(CCircle), CRuntimeClass::FromName("CCircle"));
    EXPECT_EQ(NULL, CRuntimeClass::FromName("CNoSuchClass"));
    // CShape uses only DECLARE_DYNAMIC, so it can be found but not created, whether by name or
    // through its run-time class.
    EXPECT_EQ(NULL, CRuntimeClass::CreateObject("CShape")) << "not creatable";
    EXPECT_EQ(NULL, RUNTIME_CLASS(CShape)->CreateObject());
    EXPECT_TRUE(theApp.IsKindOf(RUNTIME_CLASS(CWinThread)));
}

TEST(ModuleStartupTest, DllLoadRunsInitInstanceAndUnloadExitInstance)
{
    std::string dll = ProgramFolder() + "test_mfc_startdll.dll.so";
    // The DLL reads this address from the environment and writes into counters. So counters is
    // zeroed first and must outlive the FreeLibrary calls below.
    StartCounters counters;
    memset(&counters, 0, sizeof counters);
    char address[32];
    sprintf(address, "%p", (void*)&counters);
    SetEnvironmentVariableA(START_COUNTERS_VARIABLE, address);

    HMODULE h = LoadLibraryA(dll.c_str());
    ASSERT_NE((HMODULE)NULL, h) << dll;
    // Loading ran InitInstance once and has not yet run ExitInstance.
    EXPECT_EQ(1, counters.nInit);
    EXPECT_EQ(0, counters.nExit);
    EXPECT_TRUE(counters.bAppIsCurrent);
    EXPECT_EQ(h, counters.hInstance);
    EXPECT_EQ(h, counters.hResource);
    EXPECT_STREQ("Start Test DLL", counters.szAppName);
    EXPECT_STREQ("test_mfc_startdll", counters.szExeName);
    // Each module has its own application and resource module.
    EXPECT_EQ(&theApp, AfxGetApp());
    typedef void (*GetDllStringFn)(char*, int);
    FARPROC proc = GetProcAddress(h, "GetDllString");
    GetDllStringFn getString = reinterpret_cast<GetDllStringFn>(reinterpret_cast<void (*)(void)>(proc));
    ASSERT_NE((GetDllStringFn)NULL, getString);
    char text[64] = "";
    getString(text, sizeof text);
    EXPECT_STREQ("text of the DLL", text);
    // The string loads from this program's resources, while the DLL's export returns its own text.
    // This shows that each module finds its own resource with id lookup.
    EXPECT_STREQ("text of the program", (LPCSTR)CString(MAKEINTRESOURCEA(301)));

    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(1, counters.nExit);

    // A failing InitInstance refuses the load, after its ExitInstance.
    memset(&counters, 0, sizeof counters);
    // With bFailInit set, InitInstance fails, so LoadLibraryA returns NULL. Both counters still
    // read 1, so ExitInstance ran anyway.
    counters.bFailInit = TRUE;
    EXPECT_EQ((HMODULE)NULL, LoadLibraryA(dll.c_str()));
    EXPECT_EQ(1, counters.nInit);
    EXPECT_EQ(1, counters.nExit);
    // Removes the variable so processes started later do not inherit the address.
    SetEnvironmentVariableA(START_COUNTERS_VARIABLE, NULL);
}

TEST(ModuleStartupTest, ProgramRunsInitInstanceRunAndExitInstance)
{
    std::string exe = ProgramFolder() + "test_mfc_startexe.exe.so";
    // See the exit code rule in test_mfc_startexe.cpp.
    struct Case
    {
        const char* mode;
        DWORD expected;
    } cases[] = {
        {"run", 100 + 7 + 1 + 10 + 20},
        {"fail", 100 + 1},
        {"nowindow", 100 + 1 + 10},
    };
    for (const Case& c : cases)
    {
        // The program path is quoted so a path with spaces stays one argument. CreateProcessA
        // receives &cmd[0] because it may write to the command-line buffer.
        std::string cmd = "\"" + exe + "\" " + c.mode;
        STARTUPINFOA si;
        memset(&si, 0, sizeof si);
        si.cb = sizeof si;
        PROCESS_INFORMATION pi;
        ASSERT_TRUE(CreateProcessA(NULL, &cmd[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) << cmd;
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 30000));
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        EXPECT_EQ(c.expected, code) << c.mode;
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
}
