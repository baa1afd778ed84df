// The General page of a file's Properties window: read from the file's copy
// in the local cache and from the system's file information.
#pragma once

#include "afxdlgs.h"
#include "afxwin.h"

#include "CHyperLink.h"
#include "PropertiesResource.h"

class CPageGeneral : public CPropertyPage
{
    DECLARE_DYNCREATE(CPageGeneral)

public:
    enum
    {
        IDD = IDD_PAGE_GENERAL
    };

    CPageGeneral();
    virtual ~CPageGeneral();

    // Fills the controls from the file; the page must exist.
    void FillFromFile(LPCSTR pszPath, BOOL bHasVersion);
    // Modified as the folder's list shows it: the time the catalogue holds
    // for the item (seconds since 1970 UTC), in place of the cache copy's
    // own; 0 (no time known) leaves the copy's.
    void ShowCatalogTime(LONG nTime);
    // "N/A" for an empty URL, else the link to URL + "/" + the file's name.
    void ShowPublicUrl(LPCSTR pszUrl);

    // "Parcelane" and the file's folders below the cache root.
    static CString MakeLocation(LPCSTR pszPath, LPCSTR pszCacheRoot);
    // The cluster size of the path's drive; 0 when it cannot be read.
    static DWORD GetClusterSize(LPCSTR pszPath);
    // The open command registered for an extension (".txt"); empty for none.
    static CString ReadOpenCommand(LPCSTR pszExtension);

    CStatic m_iconType;
    CStatic m_iconApp;
    CString m_strPath;
    CString m_strUrl;
    CHyperLink m_linkUrl;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

    DECLARE_MESSAGE_MAP()

private:
    void ShowOpensWith(LPCSTR pszPath);
    void SetItemText(int nID, LPCSTR pszText, BOOL bShow = TRUE);

    HICON m_hTypeIcon;
    HICON m_hAppIcon;
};
