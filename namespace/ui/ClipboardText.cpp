#include "ClipboardText.h"

#include <string.h>

// Copies the string's bytes and their terminating NUL into movable global memory, then hands that
// memory to the clipboard as CF_TEXT.
void CopyTextToClipboard(const CString& strText)
{
    if (!OpenClipboard(NULL))
        return;
    EmptyClipboard();
    SIZE_T cb = (SIZE_T)strText.GetLength() + 1;
    HGLOBAL hText = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, cb);
    if (hText)
    {
        void* pText = GlobalLock(hText);
        if (pText)
        {
            memcpy(pText, (LPCSTR)strText, cb);
            GlobalUnlock(hText);
            // After a successful SetClipboardData the system owns the memory, so it is freed here
            // only on failure.
            if (!SetClipboardData(CF_TEXT, hText))
                GlobalFree(hText);
        }
        else
        {
            GlobalFree(hText);
        }
    }
    CloseClipboard();
}
