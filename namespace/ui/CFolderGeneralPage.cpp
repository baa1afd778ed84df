/*
 * Fills a folder's General property page. SetItem or SetItemIds store copies of the folder and
 * item IDs, and OnInitDialog later reads the name, location, modification time, public URL and the
 * catalogue's child counts and total size from them. DoModal sets a flag for the length of its
 * modal loop, so OnInitDialog styles the page as a dialog of its own and OnOK and OnCancel end it;
 * without the flag, those two do nothing.
 */
#include "CFolderGeneralPage.h"

#include "CItemIdManager.h"
#include "CIconCache.h"
#include "CNSFApp.h"
#include "CNSFShellFolder.h"
#include "CachePaths.h"
#include "CatalogAccessors.h"
#include "PropertyTexts.h"
#include "resource.h"

#include <shlwapi.h>
#include <string.h>

IMPLEMENT_DYNCREATE(CFolderGeneralPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CFolderGeneralPage, CPropertyPage)
END_MESSAGE_MAP()

namespace
{
const char kNoTarget[] = ".";
const int kMaxNameLength = 259;

// The bytes of a list's items, without its terminator.
UINT ItemsSize(LPCITEMIDLIST pidl)
{
    // ItemIdListSize counts the two-byte terminator; a result of 0 means no list.
    UINT cb = ItemIdListSize(pidl);
    return cb ? cb - 2 : 0;
}

// A copy of this folder's item ID relative to the namespace root (NULL for
// the root): its absolute list without the root's own items.
LPITEMIDLIST CopyFolderOwnIds(CNSFShellFolder* pFolder)
{
    if (!pFolder)
        return NULL;
    CComPtr<IPersistFolder2> pPersist;
    if (FAILED(pFolder->GetUnknown()->QueryInterface(IID_IPersistFolder2, (void**)&pPersist)) || !pPersist)
        return NULL;
    LPITEMIDLIST pidlAbsolute = NULL;
    HRESULT hr = pPersist->GetCurFolder(&pidlAbsolute);
    if (FAILED(hr) || !pidlAbsolute)
        return NULL;
    UINT cbRoot = ItemsSize(g_pidlNSFRoot);
    LPCITEMIDLIST pidlOwn = pidlAbsolute;
    // The root prefix is removed by byte comparison: with a 20-byte root and a 50-byte absolute
    // list, the own IDs start at byte 20. A list that does not start with the root is kept whole.
    if (cbRoot && ItemsSize(pidlAbsolute) >= cbRoot && memcmp(pidlAbsolute, g_pidlNSFRoot, cbRoot) == 0)
        pidlOwn = (LPCITEMIDLIST)((const BYTE*)pidlAbsolute + cbRoot);
    CItemIdManager ids;
    // An empty remainder is the root itself, which has no own IDs.
    LPITEMIDLIST pidlCopy = pidlOwn->mkid.cb ? ids.Copy(pidlOwn) : NULL;
    CoTaskMemFree(pidlAbsolute);
    return pidlCopy;
}

// "<short date> <time>" in the user's formats, from seconds since 1970 (UTC).
CString FormatItemTime(LONG nTime)
{
    ULARGE_INTEGER u;
    // Converts seconds since 1970 to FILETIME units by adding the seconds from 1601 to 1970 and
    // scaling to 100-nanosecond steps; the input is read as unsigned.
    u.QuadPart = ((ULONGLONG)(ULONG)nTime + 11644473600ULL) * 10000000ULL;
    FILETIME ft, ftLocal;
    ft.dwLowDateTime = u.LowPart;
    ft.dwHighDateTime = u.HighPart;
    SYSTEMTIME st;
    if (!FileTimeToLocalFileTime(&ft, &ftLocal) || !FileTimeToSystemTime(&ftLocal, &st))
        return "";
    char szDate[32] = "";
    char szTime[32] = "";
    GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, NULL, szDate, sizeof szDate);
    GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, NULL, szTime, sizeof szTime);
    CString strText;
    strText.Format("%s %s", szDate, szTime);
    return strText;
}

CString ShellByteSize(ULONGLONG nBytes)
{
    WCHAR wsz[256] = {0};
    // Gives the byte size in the shell's short form, or empty text when formatting fails.
    if (!StrFormatByteSizeW((LONGLONG)nBytes, wsz, 256))
        return "";
    char sz[256] = "";
    WideCharToMultiByte(CP_ACP, 0, wsz, -1, sz, sizeof sz, NULL, NULL);
    return sz;
}
} // namespace

CFolderGeneralPage::CFolderGeneralPage()
    : CPropertyPage(IDD_FOLDER_GENERAL)
    , m_pFolder(NULL)
    , m_hFolderIcon(NULL)
    , m_bStandalone(FALSE)
{
    // The colours are static in CHyperLink, so this sets them for every link; -1 makes hover take
    // the system highlight colour.
    CHyperLink::SetStateColors(0xFF0000, 0x808000, 0x800080, (COLORREF)-1);
    // "." marks the link as having no target until OnInitDialog finds a URL.
    m_linkUrl.SetTarget(kNoTarget);
}

CFolderGeneralPage::~CFolderGeneralPage()
{
    if (m_hFolderIcon)
        DestroyIcon(m_hFolderIcon);
}

HRESULT CFolderGeneralPage::SetItem(CNSFShellFolder* pFolder, LPCITEMIDLIST pidlItem)
{
    CPidlHolder folderIds;
    // SetItemIds copies the folder IDs, so the holder here needs them only for this call.
    folderIds.Attach(CopyFolderOwnIds(pFolder));
    return SetItemIds(pFolder, folderIds.Get(), pidlItem);
}

HRESULT CFolderGeneralPage::SetItemIds(CNSFShellFolder* pFolder, LPCITEMIDLIST pidlFolder, LPCITEMIDLIST pidlItem)
{
    CItemIdManager ids;
    m_pFolder = pFolder;
    m_itemIds.Attach(pidlItem ? ids.Copy(pidlItem) : NULL);
    m_folderIds.Attach(pidlFolder ? ids.Copy(pidlFolder) : NULL);

    if (!m_itemIds.HasItem() && m_folderIds.HasItem())
    {
        // The folder itself: its last item, described from its parent.
        LPITEMIDLIST pidlLast = ids.GetLast(m_folderIds.Get());
        m_itemIds.Attach(pidlLast ? ids.Copy(pidlLast) : NULL);
        if (pidlLast)
            pidlLast->mkid.cb = 0;
    }
    // The namespace root has no last item, so it ends with E_INVALIDARG.
    return m_itemIds.HasItem() ? S_OK : E_INVALIDARG;
}

void CFolderGeneralPage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PUBLIC_URL, m_linkUrl);
}

INT_PTR CFolderGeneralPage::DoModal()
{
    // Set for the modal loop only, so that OnInitDialog, OnOK and OnCancel know the page stands
    // alone.
    m_bStandalone = TRUE;
    INT_PTR nResult = CPropertyPage::DoModal();
    m_bStandalone = FALSE;
    return nResult;
}

BOOL CFolderGeneralPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();

    CItemIdManager ids;
    char szName[MAX_PATH] = "";
    if (m_itemIds.HasItem())
        ids.GetName(m_itemIds.Get(), szName);
    char szFolder[MAX_PATH] = "";
    int nLength = 0;
    if (m_folderIds.HasItem())
        ids.GetPath(m_folderIds.Get(), szFolder, &nLength);
    CString strFolder = szFolder;
    // The path relative to the namespace root, used for both the cache path and the catalogue
    // listing: "Docs" and "Plans" give "Docs\Plans".
    CString strRelative = strFolder.IsEmpty() ? CString(szName) : strFolder + "\\" + szName;

    CString strUrl;
    CNSFApp* pApp = NSFGetApp();
    if (pApp)
    {
        // There is no public URL unless the application object exists and the relative path maps
        // to a cache path.
        CString strCachePath = RelativeToCachePath(pApp->GetCacheRoot(), strRelative);
        if (!strCachePath.IsEmpty())
            GetCatalogPublicUrl(strCachePath, strUrl);
    }
    // Exactly one of the link and the no-URL text is shown.
    CWnd* pNoUrl = GetDlgItem(IDC_FOLDER_NO_URL);
    if (!strUrl.IsEmpty())
    {
        if (pNoUrl)
            pNoUrl->ShowWindow(SW_HIDE);
        m_linkUrl.ShowWindow(SW_SHOW);
        m_linkUrl.SetTarget(strUrl);
        m_linkUrl.SetLinkText(ShortenLinkText(strUrl));
    }
    else
    {
        if (pNoUrl)
            pNoUrl->ShowWindow(SW_SHOW);
        m_linkUrl.ShowWindow(SW_HIDE);
    }

    // The icon is loaded once per page; only the large icon is kept and the rest of the pair is
    // destroyed.
    if (!m_hFolderIcon)
    {
        // "." has no extension, so the shell answers with its folder icon.
        IconPair icons = g_IconCache.LoadFileTypeIcons(".", NSF_OVERLAY_NONE);
        m_hFolderIcon = icons.hLarge;
        icons.hLarge = NULL;
        icons.DestroyIcons();
    }
    if (m_hFolderIcon)
        SendDlgItemMessage(IDC_FOLDER_ICON, STM_SETICON, (WPARAM)m_hFolderIcon, 0);

    // Caps the name field at kMaxNameLength characters.
    SendDlgItemMessage(IDC_FOLDER_NAME, EM_LIMITTEXT, kMaxNameLength, 0);
    SetDlgItemText(IDC_FOLDER_NAME, szName);
    SetDlgItemText(IDC_FOLDER_LOCATION, strFolder);

    NSFItemData* pData = m_itemIds.HasItem() ? ids.GetData(m_itemIds.Get()) : NULL;
    // A zero time leaves the field as the template has it.
    if (pData && pData->nTime != 0)
        SetDlgItemText(IDC_FOLDER_MODIFIED, FormatItemTime(pData->nTime));

    CCatalogChildList children;
    if (ListCatalogFolder(strRelative, children))
    {
        int nFiles = 0, nFolders = 0;
        ULONGLONG nTotal = 0;
        for (POSITION pos = children.GetHeadPosition(); pos;)
        {
            CatalogChild* pChild = children.GetNext(pos);
            // Anything that is not a folder counts as a file; the sizes of all children are
            // summed.
            if (pChild->nKind == NSF_ITEM_FOLDER)
                ++nFolders;
            else
                ++nFiles;
            nTotal += (ULONGLONG)pChild->nSize;
        }
        CString strFormat, strCounts, strContains;
        strFormat.LoadString(IDS_FOLDER_CONTENTS);
        // The format receives the file count first, then the folder count.
        strCounts.Format(strFormat, nFiles, nFolders);
        strContains.LoadString(IDS_CONTAINS);
        SetDlgItemText(IDC_FOLDER_SIZE, strCounts);
        SetDlgItemText(IDC_FOLDER_SIZE_LABEL, strContains);
        SetDlgItemText(IDC_FOLDER_SIZE_ON_DISK, ShellByteSize(nTotal));
    }
    // Freed whether or not the listing succeeded.
    FreeCatalogChildren(children);

    if (m_bStandalone)
    {
        // Page templates start disabled and without a system menu.
        ModifyStyle(0, WS_SYSMENU, SWP_FRAMECHANGED);
        EnableWindow(TRUE);
        CenterWindow();
    }
    return TRUE;
}

void CFolderGeneralPage::OnOK()
{
    // As a page, OK and Cancel do nothing here; only a standalone page ends its dialog.
    if (m_bStandalone)
        EndDialog(IDOK);
}

void CFolderGeneralPage::OnCancel()
{
    if (m_bStandalone)
        EndDialog(IDCANCEL);
}
