#include "CSkippedItems.h"

#include "CNSFApp.h"
#include "CodePageText.h"

#include "AfxCompilerWorkarounds.h"

#include <string.h>

namespace
{
// Longer names are refused whatever the cache root: the cache path of a
// file in a folder would soon pass MAX_PATH.
const int kLongName = 200;

// The collection of the job running on this thread, if any.
struct CurrentTag;
CSkippedItems*& Current()
{
    return AfxThreadLocal<CSkippedItems*, CurrentTag>();
}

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
    default:
        return "the name is not allowed for a file (\\ / : * ? \" < > |, a device name, a leading or trailing "
               "blank or dot)";
    }
}

// The UTF-8 text as UTF-16, terminated; invalid sequences become U+FFFD.
std::vector<WCHAR> Utf8ToWide(LPCSTR pszText)
{
    std::vector<WCHAR> wide(1, 0);
    int nChars = MultiByteToWideChar(CP_UTF8, 0, pszText, -1, NULL, 0);
    if (nChars > 0)
    {
        wide.resize(nChars);
        MultiByteToWideChar(CP_UTF8, 0, pszText, -1, wide.data(), nChars);
    }
    return wide;
}
} // namespace

CSkippedItems::Reason CSkippedItems::ReasonFor(LPCSTR pszName, LPCSTR pszCachePath)
{
    if ((pszCachePath && strlen(pszCachePath) >= MAX_PATH) || (pszName && strlen(pszName) > kLongName))
        return NAME_TOO_LONG;
    return NAME_NOT_ALLOWED;
}

void CSkippedItems::AddUtf8(LPCSTR pszPath, Reason nReason)
{
    Item item;
    item.strPath = pszPath ? pszPath : "";
    item.nReason = nReason;
    m_vecItems.push_back(item);
}

void CSkippedItems::AddAnsi(LPCSTR pszPath, Reason nReason)
{
    AddUtf8(AnsiToUtf8(pszPath), nReason);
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

CString CSkippedItems::FormatText(LPCSTR pszIntro) const
{
    CString strText = AnsiToUtf8(pszIntro);
    strText += "\n";
    int nShown = 0;
    for (const Item& item : m_vecItems)
    {
        if (nShown == kMaxLines)
            break;
        strText += "\n" + item.strPath + " (" + ReasonText(item.nReason) + ")";
        ++nShown;
    }
    if (GetCount() > nShown)
    {
        CString strMore;
        strMore.Format("\nand %d more", GetCount() - nShown);
        strText += strMore;
    }
    return strText;
}

void CSkippedItems::Show(LPCSTR pszIntro) const
{
    if (m_vecItems.empty())
        return;
    std::vector<WCHAR> text = Utf8ToWide(FormatText(pszIntro));
    std::vector<WCHAR> caption = Utf8ToWide(NSF_MESSAGE_CAPTION);
    MessageBoxW(NULL, text.data(), caption.data(), MB_OK);
}

CSkippedItems* CSkippedItems::GetCurrent()
{
    return Current();
}

CSkippedItems::CCollectScope::CCollectScope(CSkippedItems& items)
    : m_pPrevious(Current())
{
    Current() = &items;
}

CSkippedItems::CCollectScope::~CCollectScope()
{
    Current() = m_pPrevious;
}
