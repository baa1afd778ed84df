// The items a synchronisation or a hand-over of local files had to leave
// out because the cache cannot hold them, gathered for one message to the
// user at the end of the job (not one box per item).
//
// Paths are kept in UTF-8, so that a name the code page cannot hold is still
// shown as it is (ShowLeftOutBox shows them in a wide box).
//
// A collector is handed to what notes in it: the synchronisation pass, and
// each call of the session's connection (CCodePageConnection) that may drop
// a listed name or address.
#pragma once

#include "afx.h"

#include "CItemListText.h"

#include <vector>

class IBoxPathShortener;

class CSkippedItems
{
public:
    enum Reason
    {
        NOT_IN_CODE_PAGE,         // a character the ANSI code page cannot hold
        NAME_NOT_ALLOWED,         // a reserved character, a device name, a leading or trailing blank or dot
        NAME_TOO_LONG,            // the cache path would be too long
        ADDRESS_NOT_IN_CODE_PAGE, // kept, but without its address (public or access URL)
        SIZE_NOT_VALID,           // the server's size is not a number from 0 to 2^63-1
        NOT_WRITABLE_HERE,        // the cache cannot write its copy (its folder cannot be written)
        NOT_READABLE_HERE,        // its copy in the cache cannot be read; left as it is
        FILE_WHERE_FOLDER,        // a cache file stands where the server has a folder; left as it is
        IN_USE,                   // another program holds its copy in the cache open; left as it is
        SAME_NAME_IN_CACHE,       // another server item takes its name in the cache (letter case aside)
        NO_NAME_FOR_COPY,         // changed on both sides, and the name for a copy of the edit is too long
        NAME_NOT_AS_STORED,       // the listed name is not the last part of the item's full name
        NOT_DOWNLOADED,           // the server or the connection failed on its download alone
        UNREADABLE_REPLY,         // the server's answer for it could not be read
        MOVED_HERE                // moved or renamed in the cache while the pass wrote into it
    };

    // The reason a name or path (ANSI) fails as a cache item: too long when
    // the cache path reaches MAX_PATH or the name is very long, else not
    // allowed.
    static Reason ReasonFor(LPCSTR pszName, LPCSTR pszCachePath);

    // bOutOfDate: the cache still holds an older version of the item, which
    // is told apart from an item the cache lacks.
    void AddUtf8(LPCSTR pszPath, Reason nReason, BOOL bOutOfDate = FALSE);
    void AddAnsi(LPCSTR pszPath, Reason nReason, BOOL bOutOfDate = FALSE);
    int GetCount() const { return (int)m_vecItems.size(); }
    // The items noted for that reason, in order.
    CSkippedItems Only(Reason nReason) const;
    // Each item as a text that tells it apart (its path, reason and age).
    std::vector<CString> ItemKeys() const;

    // The message: the introduction, a blank line, one line per item
    // ("path (why)") for the first kMaxLines, then "and N more"; UTF-8. The
    // items the cache holds in an older version follow under an
    // introduction of their own (or stand alone when there are no others).
    // Each path as pShortener shows it in a message box, whole when NULL.
    CString FormatText(LPCSTR pszIntro, const IBoxPathShortener* pShortener) const;

    static const int kMaxLines = CItemListText::kMaxLines;

private:
    struct Item
    {
        CString strPath; // UTF-8
        Reason nReason;
        BOOL bOutOfDate;
    };
    std::vector<Item> m_vecItems;
};
