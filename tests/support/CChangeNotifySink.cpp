/*
 * Listens for the shell's change notifications through a hidden message-only window and keeps each
 * one heard, in arrival order, in m_heard. The constructor creates the window, stores this in its
 * user data and registers with SHChangeNotifyRegister to receive kMessage. WndProc locks each
 * delivery, copies out its event and both item IDs as byte vectors, and unlocks it. Entries arrive
 * only while the creating thread handles messages, which WaitFor does through PumpUntil until
 * Count reaches the wanted number. The destructor deregisters before it destroys the window.
 */
#include "CChangeNotifySink.h"

#include "MessagePump.h"

#include <algorithm>

namespace
{
// A private message number for notifications; WndProc hands every other message to DefWindowProcA.
const UINT kMessage = WM_APP + 77;
} // namespace

CChangeNotifySink::CChangeNotifySink(LPCITEMIDLIST pidlFolder, LONG nEvents)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "ParcelaneTestChangeNotifySink";
    // For a second object the class already exists and registration fails. The result is ignored,
    // since the existing class has the same WndProc.
    RegisterClassA(&wc);
    m_hwnd = CreateWindowA(wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, wc.hInstance, NULL);
    // Messages sent during creation find no pointer yet and go to DefWindowProcA. The pointer must
    // be set before registering, so notifications can find the object.
    SetWindowLongPtrA(m_hwnd, GWLP_USERDATA, (LONG_PTR)this);
    SHChangeNotifyEntry entry = {pidlFolder, TRUE};
    // With SHCNRF_NewDelivery, wParam and lParam carry a handle and a process id that WndProc must
    // pass to SHChangeNotification_Lock.
    m_uId = SHChangeNotifyRegister(m_hwnd, SHCNRF_ShellLevel | SHCNRF_InterruptLevel | SHCNRF_NewDelivery, nEvents,
                                   kMessage, 1, &entry);
}

CChangeNotifySink::~CChangeNotifySink()
{
    // Zero when registration failed; then there is nothing to deregister.
    if (m_uId)
        SHChangeNotifyDeregister(m_uId);
    DestroyWindow(m_hwnd);
}

bool CChangeNotifySink::WaitFor(LONG nEvent, size_t nCount, DWORD timeoutMs)
{
    // Count is checked while messages are handled, so WndProc can append entries during the wait.
    return PumpUntil([&] { return Count(nEvent) >= nCount; }, timeoutMs);
}

size_t CChangeNotifySink::Count(LONG nEvent) const
{
    // With nEvent 0, every entry counts.
    return std::count_if(m_heard.begin(), m_heard.end(),
                         [&](const Heard& heard) { return !nEvent || heard.nEvent == nEvent; });
}

// Unlike Count, event 0 is no wildcard here; it matches only entries whose event is 0.
const CChangeNotifySink::Heard* CChangeNotifySink::First(LONG nEvent) const
{
    for (const Heard& heard : m_heard)
        if (heard.nEvent == nEvent)
            return &heard;
    return NULL;
}

std::vector<BYTE> CChangeNotifySink::Bytes(LPCITEMIDLIST pidl)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(pidl);
    // ILGetSize includes the terminating zero, so the copy is a whole ID. A null pidl gives an
    // empty vector.
    return pidl ? std::vector<BYTE>(p, p + ILGetSize(pidl)) : std::vector<BYTE>();
}

std::string CChangeNotifySink::LastId(const std::vector<BYTE>& pidl)
{
    if (pidl.empty())
        return std::string();
    // cb counts its own size field, so the returned bytes start with the item's two-byte length.
    LPCITEMIDLIST pidlLast = ILFindLastID(reinterpret_cast<LPCITEMIDLIST>(pidl.data()));
    return std::string((const char*)pidlLast, pidlLast->mkid.cb);
}

LRESULT CALLBACK CChangeNotifySink::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CChangeNotifySink* pThis = (CChangeNotifySink*)GetWindowLongPtrA(hwnd, GWLP_USERDATA);
    if (uMsg != kMessage || !pThis)
        return DefWindowProcA(hwnd, uMsg, wParam, lParam);
    LPITEMIDLIST* apidl = NULL;
    LONG nEvent = 0;
    HANDLE hLock = SHChangeNotification_Lock((HANDLE)wParam, (DWORD)lParam, &apidl, &nEvent);
    if (hLock)
    {
        // Stripping SHCNE_INTERRUPT lets interrupt-level and shell-level deliveries compare equal
        // to plain SHCNE values. A null apidl entry becomes an empty vector.
        pThis->m_heard.push_back(Heard{(LONG)(nEvent & ~SHCNE_INTERRUPT), Bytes(apidl[0]), Bytes(apidl[1])});
        // The IDs belong to the lock, which is why they are copied before the unlock.
        SHChangeNotification_Unlock(hLock);
    }
    return 0;
}
