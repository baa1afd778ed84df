// A drag out of the folder, hosted in Wine's ExplorerBrowser, onto the drop
// target that Wine's shell gives a folder of the Z: drive. That target
// answers a move without reading the dragged file's content: the file must
// stay on the server and in the cache, and the user is told so.
#include "WineBrowserTest.h"

#include "MessagePump.h"
#include "ServiceControl.h"
#include "ViewCommands.h"

namespace
{
const char kRelayClass[] = "ParcelaneTestShellDropRelay";
const RECT kRelayPlace = {420, 300, 620, 450}; // inside the smallest Xvfb screen

bool ButtonDown()
{
    return GetKeyState(VK_LBUTTON) < 0;
}

void SendButton(DWORD dwFlags)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = dwFlags;
    SendInput(1, &input, sizeof input);
}

// A popup of this program where the drag ends. Its drop target hands every
// call to the shell's drop target of a file-system folder, and lets the
// mouse button go as the drag enters, so that the drop follows at once.
class CShellDropRelay : public IDropTarget
{
public:
    explicit CShellDropRelay(IDropTarget* pShellTarget)
        : m_pShellTarget(pShellTarget)
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = kRelayClass;
        RegisterClassA(&wc);
        m_hwnd = CreateWindowExA(WS_EX_TOPMOST, kRelayClass, "drop here", WS_POPUP | WS_VISIBLE, kRelayPlace.left,
                                 kRelayPlace.top, kRelayPlace.right - kRelayPlace.left,
                                 kRelayPlace.bottom - kRelayPlace.top, NULL, NULL, wc.hInstance, NULL);
        RegisterDragDrop(m_hwnd, this);
    }
    ~CShellDropRelay()
    {
        if (ButtonDown())
            SendButton(MOUSEEVENTF_LEFTUP);
        RevokeDragDrop(m_hwnd);
        DestroyWindow(m_hwnd);
    }

    // The cursor on the window and the left button down, as the user starts
    // a drag.
    bool PressOver()
    {
        SetCursorPos((kRelayPlace.left + kRelayPlace.right) / 2, (kRelayPlace.top + kRelayPlace.bottom) / 2);
        SendButton(MOUSEEVENTF_LEFTDOWN);
        return PumpUntil(ButtonDown);
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget))
        {
            *ppv = static_cast<IDropTarget*>(this);
            return S_OK;
        }
        *ppv = NULL;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP DragEnter(IDataObject* pData, DWORD keys, POINTL pt, DWORD* pdwEffect) override
    {
        SendButton(MOUSEEVENTF_LEFTUP);
        return m_pShellTarget->DragEnter(pData, keys, pt, pdwEffect);
    }
    STDMETHODIMP DragOver(DWORD keys, POINTL pt, DWORD* pdwEffect) override
    {
        return m_pShellTarget->DragOver(keys, pt, pdwEffect);
    }
    STDMETHODIMP DragLeave() override { return m_pShellTarget->DragLeave(); }
    STDMETHODIMP Drop(IDataObject* pData, DWORD keys, POINTL pt, DWORD* pdwEffect) override
    {
        ++m_nDrops;
        HRESULT hr = m_pShellTarget->Drop(pData, keys, pt, pdwEffect);
        m_dwDropEffect = *pdwEffect;
        return hr;
    }

    int m_nDrops = 0;
    DWORD m_dwDropEffect = DROPEFFECT_NONE;

private:
    IDropTarget* m_pShellTarget;
    HWND m_hwnd = NULL;
};

// The drop target Wine's shell hands out for a file-system folder: the
// folder bound from the desktop, asked for its view's drop target.
IDropTarget* FolderDropTarget(const std::string& winPath, HWND hwndOwner)
{
    IShellFolder* pDesktop = NULL;
    if (FAILED(SHGetDesktopFolder(&pDesktop)))
        return NULL;
    WCHAR wide[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, winPath.c_str(), -1, wide, MAX_PATH);
    LPITEMIDLIST pidl = NULL;
    IShellFolder* pFolder = NULL;
    IDropTarget* pTarget = NULL;
    if (SUCCEEDED(pDesktop->ParseDisplayName(NULL, NULL, wide, NULL, &pidl, NULL)) &&
        SUCCEEDED(pDesktop->BindToObject(pidl, NULL, IID_IShellFolder, (void**)&pFolder)))
    {
        if (FAILED(pFolder->CreateViewObject(hwndOwner, IID_IDropTarget, (void**)&pTarget)))
            pTarget = NULL;
        pFolder->Release();
    }
    CoTaskMemFree(pidl);
    pDesktop->Release();
    return pTarget;
}

std::string ReadHostFile(const std::string& winPath)
{
    HANDLE hFile =
        CreateFileA(winPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return "<missing>";
    std::string text;
    char buffer[4096];
    DWORD cb = 0;
    while (ReadFile(hFile, buffer, sizeof buffer, &cb, NULL) && cb)
        text.append(buffer, cb);
    CloseHandle(hFile);
    return text;
}

int DeleteRequests()
{
    int n = 0;
    for (const ServiceControl::LoggedRequest& request : ServiceControl::Requests())
        n += request.path.find("/authz/delete") != std::string::npos;
    return n;
}

class WineDragOutTest : public WineBrowserTest
{
};
} // namespace

TEST_F(WineDragOutTest, AFileMovedOntoAZDriveFolderThatReadsNothingStaysOnTheServerAndInTheCache)
{
    ASSERT_TRUE(ServiceControl::Seed("file=" + m_user + ":hello.txt:hello\n"));
    LPITEMIDLIST pidlFolder = FolderItemId();
    ASSERT_NE((LPITEMIDLIST)NULL, pidlFolder) << "My Computer lists the folder";
    ASSERT_EQ(S_OK, m_pBrowser->BrowseToIDList(pidlFolder, SBSP_ABSOLUTE));
    CoTaskMemFree(pidlFolder);
    ASSERT_TRUE(ListHolds({"My Neighbourhood", "hello.txt"})) << Listed();
    ASSERT_EQ("hello", ReadHostFile(CachePath("hello.txt")));

    CTempDir target;
    IDropTarget* pShellTarget = FolderDropTarget(target.WinPath(), m_hwndFrame);
    ASSERT_NE((IDropTarget*)NULL, pShellTarget) << "the shell's drop target of " << target.WinPath();
    int nDeletesBefore = DeleteRequests();
    {
        CShellDropRelay relay(pShellTarget);
        CDialogDriver driver(10000);
        driver.ExpectBox("Parcelane 0.7").Press(IDOK);
        ASSERT_TRUE(relay.PressOver());
        ASSERT_TRUE(SelectListItem(List(), "hello.txt"));
        NMLISTVIEW drag = {};
        drag.hdr.hwndFrom = List();
        drag.hdr.idFrom = 123;
        drag.hdr.code = LVN_BEGINDRAG;
        drag.iItem = 1;
        SendMessageA(ViewWindow(), WM_NOTIFY, 123, (LPARAM)&drag);

        ASSERT_EQ(1, relay.m_nDrops);
        // Wine's folder leaves the offered effects as they were: the drag
        // ends in a move.
        EXPECT_TRUE(relay.m_dwDropEffect & DROPEFFECT_MOVE) << relay.m_dwDropEffect;
        EXPECT_TRUE(driver.WaitDone());
        EXPECT_EQ(std::vector<std::string>{"These items were not moved, because the target did not take them:\n"
                                           "hello.txt"},
                  driver.BoxTexts());
    }
    pShellTarget->Release();

    EXPECT_EQ("<missing>", ReadHostFile(target.Win("hello.txt"))) << "nothing arrived";
    EXPECT_EQ("hello", ReadHostFile(CachePath("hello.txt")));
    EXPECT_EQ(nDeletesBefore, DeleteRequests()) << "nothing was deleted on the server";
    SendMessageA(ViewWindow(), WM_COMMAND, MAKEWPARAM(IDM_REFRESH, 0), 0);
    EXPECT_TRUE(ListHolds({"My Neighbourhood", "hello.txt"})) << Listed();
}
