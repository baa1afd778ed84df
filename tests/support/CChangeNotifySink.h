// A registration for the shell's change announcements, as a view or a tree
// of the shell makes one for a folder it shows: what it hears, in order.
// Announcements reach it as messages of the creating thread.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

class CChangeNotifySink
{
public:
    struct Heard
    {
        LONG nEvent;                    // SHCNE_*, without SHCNE_INTERRUPT
        std::vector<BYTE> pidl1, pidl2; // the whole IDs; empty for none
    };

    // The folder's absolute ID and those below it; NULL: every folder.
    CChangeNotifySink(LPCITEMIDLIST pidlFolder, LONG nEvents);
    ~CChangeNotifySink();
    bool IsRegistered() const { return m_uId != 0; }

    // Handles this thread's messages until that many announcements of the
    // event (0: of any event) were heard, or the time is up.
    bool WaitFor(LONG nEvent, size_t nCount, DWORD timeoutMs = 5000);
    size_t Count(LONG nEvent) const;
    // The first announcement of the event heard; NULL for none.
    const Heard* First(LONG nEvent) const;

    std::vector<Heard> m_heard;

    static std::vector<BYTE> Bytes(LPCITEMIDLIST pidl);
    // The bytes of the last item of an ID.
    static std::string LastId(const std::vector<BYTE>& pidl);

private:
    CChangeNotifySink(const CChangeNotifySink&) = delete;
    CChangeNotifySink& operator=(const CChangeNotifySink&) = delete;

    static LRESULT CALLBACK WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    HWND m_hwnd = NULL;
    ULONG m_uId = 0;
};
