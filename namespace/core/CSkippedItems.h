// The items a synchronisation or a hand-over of local files had to leave
// out because the cache cannot hold them, gathered for one message to the
// user at the end of the job (not one box per item).
//
// Paths are kept in UTF-8, so that a name the code page cannot hold is still
// shown as it is; the message box is a wide one for the same reason.
//
// A collector can be made the calling thread's current one for a scope
// (CCollectScope): the session's connection notes there the listed names it
// had to drop, without the walk that listed them having to ask.
#pragma once

#include "afx.h"

#include <vector>

class CSkippedItems
{
public:
    enum Reason
    {
        NOT_IN_CODE_PAGE,         // a character the ANSI code page cannot hold
        NAME_NOT_ALLOWED,         // a reserved character, a device name, a leading or trailing blank or dot
        NAME_TOO_LONG,            // the cache path would be too long
        ADDRESS_NOT_IN_CODE_PAGE, // kept, but without its address (public or access URL)
        SIZE_NOT_VALID            // the server's size is not a number from 0 to 2^63-1
    };

    // The reason a name or path (ANSI) fails as a cache item: too long when
    // the cache path reaches MAX_PATH or the name is very long, else not
    // allowed.
    static Reason ReasonFor(LPCSTR pszName, LPCSTR pszCachePath);

    void AddUtf8(LPCSTR pszPath, Reason nReason);
    void AddAnsi(LPCSTR pszPath, Reason nReason);
    int GetCount() const { return (int)m_vecItems.size(); }
    // The items noted for that reason, in order.
    CSkippedItems Only(Reason nReason) const;

    // The message: the introduction, a blank line, one line per item
    // ("path (why)") for the first kMaxLines, then "and N more"; UTF-8. A
    // path wider than MaxPathWidth in the message box's font is shortened
    // in its middle.
    CString FormatText(LPCSTR pszIntro) const;
    // The UTF-8 text, or its start and its end joined by an ellipsis ("..."
    // when the font has no such character), as wide as the DC's font draws
    // it within nMaxWidth.
    static CString ShortenInMiddle(LPCSTR pszUtf8, HDC hdc, int nMaxWidth);
    // The widest a path may be in the box: half the screen's work area.
    static int MaxPathWidth();
    // Shows FormatText as the jobs show their failures (ownerless, OK,
    // "Parcelane 0.7"); nothing when no item was skipped.
    void Show(LPCSTR pszIntro) const;

    static const int kMaxLines = 10;

    // The calling thread's collector, NULL when none.
    static CSkippedItems* GetCurrent();

    class CCollectScope
    {
    public:
        explicit CCollectScope(CSkippedItems& items);
        ~CCollectScope();

    private:
        CCollectScope(const CCollectScope&) = delete;
        CCollectScope& operator=(const CCollectScope&) = delete;
        CSkippedItems* m_pPrevious;
    };

private:
    struct Item
    {
        CString strPath; // UTF-8
        Reason nReason;
    };
    std::vector<Item> m_vecItems;
};
