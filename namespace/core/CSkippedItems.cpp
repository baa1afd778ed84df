#include "CSkippedItems.h"

#include "CodePageText.h"
#include "ItemNames.h"
#include "JobUserInterface.h"

#include <string.h>

namespace
{
// Longer names are refused whatever the cache root: the cache path of a
// file in a folder would soon pass MAX_PATH.
const int kLongName = 200;

const char kOutOfDateIntro[] = "These items are older in the local cache than on the server:";

LPCSTR ReasonText(CSkippedItems::Reason nReason)
{
    switch (nReason)
    {
    case CSkippedItems::NOT_IN_CODE_PAGE:
        return "the name has characters this computer's code page cannot hold";
    case CSkippedItems::NAME_TOO_LONG:
        return "the name is too long";
    case CSkippedItems::ADDRESS_NOT_IN_CODE_PAGE:
        return "its address has characters this computer's code page cannot hold and is left out";
    case CSkippedItems::SIZE_NOT_VALID:
        return "the server gave a size that is not valid";
    case CSkippedItems::NOT_WRITABLE_HERE:
        return "it cannot be written in the local cache; make sure that its folder can be written to";
    case CSkippedItems::NOT_READABLE_HERE:
        return "its copy in the local cache cannot be read and is left as it is";
    case CSkippedItems::FILE_WHERE_FOLDER:
        return "a file in the local cache has the name of a folder on the server and is left as it is";
    case CSkippedItems::IN_USE:
        return "its copy in the local cache is in use by another program and is left as it is until it is closed";
    case CSkippedItems::SAME_NAME_IN_CACHE:
        return "another item on the server has the same name in other letter case, and the local cache can hold "
               "only one of them";
    case CSkippedItems::NO_NAME_FOR_COPY:
        return "it changed both here and on the server, and a copy of your version would have a name too long; "
               "both are left as they are";
    case CSkippedItems::NAME_NOT_AS_STORED:
        return "the server lists it under a name that is not the name of the file it stores";
    case CSkippedItems::NOT_DOWNLOADED:
        return "the server or the connection failed while it came down; it comes down at the next synchronisation";
    case CSkippedItems::UNREADABLE_REPLY:
        return "the server's answer could not be read";
    case CSkippedItems::MOVED_HERE:
        return "it was moved or renamed in the local cache while it came down; it comes down at the next "
               "synchronisation";
    default:
        return "the name is not allowed for a file (\\ / : * ? \" < > |, a device name, a leading or trailing "
               "blank or dot)";
    }
}

} // namespace

CSkippedItems::Reason CSkippedItems::ReasonFor(LPCSTR pszName, LPCSTR pszCachePath)
{
    if ((pszCachePath && strlen(pszCachePath) >= MAX_PATH) || (pszName && strlen(pszName) > kLongName))
        return NAME_TOO_LONG;
    return NAME_NOT_ALLOWED;
}

void CSkippedItems::AddUtf8(LPCSTR pszPath, Reason nReason, BOOL bOutOfDate)
{
    Item item;
    // Names come from the server: a control character in one is shown,
    // never obeyed.
    item.strPath = EscapeControlCharacters(pszPath).c_str();
    item.nReason = nReason;
    item.bOutOfDate = bOutOfDate;
    m_vecItems.push_back(item);
}

void CSkippedItems::AddAnsi(LPCSTR pszPath, Reason nReason, BOOL bOutOfDate)
{
    AddUtf8(AnsiToUtf8(pszPath), nReason, bOutOfDate);
}

CSkippedItems CSkippedItems::Only(Reason nReason) const
{
    CSkippedItems items;
    for (const Item& item : m_vecItems)
    {
        if (item.nReason == nReason)
            items.m_vecItems.push_back(item);
    }
    return items;
}

std::vector<CString> CSkippedItems::ItemKeys() const
{
    std::vector<CString> keys;
    for (const Item& item : m_vecItems)
    {
        CString strKey;
        strKey.Format("%d %d ", (int)item.nReason, item.bOutOfDate ? 1 : 0);
        keys.push_back(strKey + item.strPath);
    }
    return keys;
}

CString CSkippedItems::FormatText(LPCSTR pszIntro, const IBoxPathShortener* pShortener) const
{
    CItemListText list;
    for (int nPart = 0; nPart < 2 && list.HasRoom(); ++nPart)
    {
        BOOL bOutOfDate = nPart == 1;
        list.StartPart(AnsiToUtf8(bOutOfDate ? kOutOfDateIntro : pszIntro));
        for (const Item& item : m_vecItems)
        {
            if (!list.HasRoom())
                break;
            if (item.bOutOfDate == bOutOfDate)
                list.AddLine((pShortener ? pShortener->Shorten(item.strPath) : item.strPath) + " (" +
                             ReasonText(item.nReason) + ")");
        }
    }
    return list.GetText(GetCount());
}
