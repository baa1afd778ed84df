// A window of another program that items are dragged onto: a topmost popup
// registered as a drop target, which answers each drag with the effect it
// is given. As the drag enters it lets the mouse button go (the drop follows
// at once), and at the drop it runs the test's step before it answers.
//
// Drag(): the cursor over the window and the left button pressed, as the
// user starts a drag there; the drag itself is the view's (LVN_BEGINDRAG).
#pragma once

#include <windows.h>
#include <ole2.h>

#include <functional>

class CDropWindow : public IDropTarget
{
public:
    explicit CDropWindow(DWORD dwEffect);
    ~CDropWindow();

    // Cursor on the window and the left button down, as this thread sees
    // it; false when the button never went down.
    bool PressOver();
    // Lets the button go if the drag has not (after a drag that never came).
    void LetGo();

    std::function<void(IDataObject*)> m_onDrop; // runs inside Drop, before it answers
    int m_nDrops = 0;
    DWORD m_dwEffect;

    // IUnknown: the object lives on the test's stack.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // IDropTarget
    STDMETHODIMP DragEnter(IDataObject*, DWORD, POINTL, DWORD* pdwEffect) override;
    STDMETHODIMP DragOver(DWORD, POINTL, DWORD* pdwEffect) override;
    STDMETHODIMP DragLeave() override { return S_OK; }
    STDMETHODIMP Drop(IDataObject*, DWORD, POINTL, DWORD* pdwEffect) override;

private:
    static void SendButton(DWORD dwFlags);
    HWND m_hwnd = NULL;
};
