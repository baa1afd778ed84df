/*
 * Puts a topmost popup on screen and registers it with OLE as its own drop target, so a drag the
 * view starts can end on it. A test calls PressOver to move the cursor to the window's centre and
 * press the left button through SendInput, then lets the view begin its drag. DragEnter releases
 * that button, so the drag loop drops on this window. Drop counts the drop and runs m_onDrop. The
 * destructor calls LetGo before revoking, so a button still down from a drag that never came does
 * not carry into the next test.
 */
#include "CDropWindow.h"

#include "MessagePump.h"
#include "WindowClass.h"

namespace
{
const char kClass[] = "ParcelaneTestDropWindow";
const RECT kPlace = {420, 300, 620, 450}; // inside the smallest Xvfb screen

bool ButtonDown()
{
    // GetKeyState reads the key state as this thread's processed messages left it, not the
    // hardware; a set high bit makes the SHORT negative and means down.
    return GetKeyState(VK_LBUTTON) < 0;
}
} // namespace

CDropWindow::CDropWindow(DWORD dwEffect)
    : m_dwEffect(dwEffect)
{
    RegisterWindowClass(kClass, DefWindowProcA);
    m_hwnd = CreateWindowExA(WS_EX_TOPMOST, kClass, "drop here", WS_POPUP | WS_VISIBLE, kPlace.left, kPlace.top,
                             kPlace.right - kPlace.left, kPlace.bottom - kPlace.top, NULL, NULL, GetModuleHandleA(NULL),
                             NULL);
    // AddRef and Release are fixed, so the object must outlive this registration, which the
    // destructor revokes.
    RegisterDragDrop(m_hwnd, this);
}

CDropWindow::~CDropWindow()
{
    LetGo();
    RevokeDragDrop(m_hwnd);
    DestroyWindow(m_hwnd);
}

void CDropWindow::SendButton(DWORD dwFlags)
{
    INPUT input;
    memset(&input, 0, sizeof input);
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = dwFlags;
    SendInput(1, &input, sizeof input);
}

bool CDropWindow::PressOver()
{
    // Centre of kPlace: ((420 + 620) / 2, (300 + 450) / 2) = (520, 375).
    SetCursorPos((kPlace.left + kPlace.right) / 2, (kPlace.top + kPlace.bottom) / 2);
    SendButton(MOUSEEVENTF_LEFTDOWN);
    // The drag loop reads the button as this thread's messages left it.
    return PumpUntil(ButtonDown);
}

void CDropWindow::LetGo()
{
    if (ButtonDown())
    {
        SendButton(MOUSEEVENTF_LEFTUP);
        // Pumps until this thread's key state sees the release too.
        PumpUntil([] { return !ButtonDown(); });
    }
}

STDMETHODIMP CDropWindow::QueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget))
    {
        *ppv = static_cast<IDropTarget*>(this);
        return S_OK;
    }
    *ppv = NULL;
    return E_NOINTERFACE;
}

STDMETHODIMP CDropWindow::DragEnter(IDataObject*, DWORD, POINTL, DWORD* pdwEffect)
{
    *pdwEffect &= m_dwEffect;
    // With the button up, the drag loop's next check ends the drag with a drop here.
    SendButton(MOUSEEVENTF_LEFTUP);
    return S_OK;
}

STDMETHODIMP CDropWindow::DragOver(DWORD, POINTL, DWORD* pdwEffect)
{
    *pdwEffect &= m_dwEffect;
    return S_OK;
}

STDMETHODIMP CDropWindow::Drop(IDataObject* pData, DWORD, POINTL, DWORD* pdwEffect)
{
    // Counted before the callback runs, so m_onDrop already sees this drop in m_nDrops.
    ++m_nDrops;
    if (m_onDrop)
        m_onDrop(pData);
    *pdwEffect &= m_dwEffect;
    return S_OK;
}
