// The Parcelane module: its application object, the COM server (object map
// and the four exports) and what happens at load and at process end.
#include "CNSFApp.h"

#include "CIconCache.h"
#include "CJobWindows.h"
#include "NSFAtl.h"
#include "NSFClassIds.h"

#include "CNSFShellFolder.h"
#include "CNSFShellView.h"
#include "CRootContextMenu.h"
#include "CRootPropSheetExt.h"
#include "ShellInterface.h"

#include <commctrl.h>
#include <shlobj.h>
#include <winsock.h>

CComModule _Module;

CNSFApp theApp;

namespace
{
// The session and the jobs open their windows through the seam the core
// library offers; the dialogs go in as the code is loaded, before DllMain,
// so the test programs that hold this file without a DllMain have them too.
struct DialogInstaller
{
    DialogInstaller() { CJobWindows::Install(); }
} g_dialogInstaller;
} // namespace

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_NSFShellFolder, CNSFShellFolder)
OBJECT_ENTRY(CLSID_NSFShellView, CNSFShellView)
OBJECT_ENTRY(CLSID_RootPropSheetExt, CRootPropSheetExt)
OBJECT_ENTRY(CLSID_RootContextMenu, CRootContextMenu)
OBJECT_ENTRY(CLSID_ShellInterface, ShellInterface)
END_OBJECT_MAP()

BOOL CNSFApp::InitInstance()
{
    OleInitialize(NULL);
    InitCommonControls();

    g_cfFileGroupDescriptor = RegisterClipboardFormatA("FileGroupDescriptor");
    g_cfFileContents = RegisterClipboardFormatA("FileContents");
    g_cfPasteSucceeded = RegisterClipboardFormatA("Paste Succeeded");
    g_cfPerformedDropEffect = RegisterClipboardFormatA("Performed DropEffect");
    g_cfPreferredDropEffect = RegisterClipboardFormatA("Preferred DropEffect");

    // Every item ID comes from the shell allocator: without it the module
    // could serve no class, so it declines to load.
    if (FAILED(SHGetMalloc(&g_pMalloc)) || g_pMalloc == NULL)
    {
        g_pMalloc = NULL;
        return FALSE;
    }
    OSVERSIONINFOA version;
    memset(&version, 0, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    if (GetVersionExA(&version))
    {
        g_wOSMajorVersion = (WORD)version.dwMajorVersion;
        g_wOSMinorVersion = (WORD)version.dwMinorVersion;
    }
    _Module.Init(ObjectMap, AfxGetInstanceHandle());

    CreateIconImageLists();
    DisableThreadLibraryCalls(AfxGetInstanceHandle());

    g_cfParcelaneID = RegisterClipboardFormatA("ParcelaneID");
    g_cfParcelanePATH = RegisterClipboardFormatA("ParcelanePATH");

    // Only for the server-name look-ups; never cleaned up.
    WSADATA data;
    WSAStartup(MAKEWORD(1, 1), &data);

    return CWinApp::InitInstance();
}

int CNSFApp::ExitInstance()
{
    // The worker threads run module code: they end before it goes.
    StopWorkerThreads();

    m_bSessionStarted = FALSE;
    if (g_pidlNSFRoot && g_pMalloc)
    {
        g_pMalloc->Free(g_pidlNSFRoot);
        g_pidlNSFRoot = NULL;
    }
    g_IconCache.Term();
    if (g_pMalloc)
    {
        g_pMalloc->Release();
        g_pMalloc = NULL;
    }
    _Module.Term();
    m_pCurrentFolder = NULL;
    return CWinApp::ExitInstance();
}

STDAPI DllCanUnloadNow()
{
    // The module stays for the life of the process.
    return S_FALSE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)
{
    if (ppv == NULL)
        return E_POINTER;
    *ppv = NULL;
    return _Module.GetClassObject(rclsid, riid, ppv);
}

STDAPI DllRegisterServer()
{
    HRESULT hr = _Module.RegisterServer(FALSE);
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, NULL, NULL);
    return hr;
}

STDAPI DllUnregisterServer()
{
    _Module.UnregisterServer(FALSE);
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, NULL, NULL);
    CoFreeUnusedLibraries();
    return S_OK;
}
