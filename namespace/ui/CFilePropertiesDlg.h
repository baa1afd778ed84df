// The modeless "Properties" window of one item of the namespace: a property
// sheet with the item's General page (file or folder), its Version page
// (removed when the file has no version information) and its Sharing page.
//
// Only one window exists per title ("<name.ext> Properties"): constructing
// a second one for the same title brings the first forward instead. The
// object must be made with new; it deletes itself when its window is
// destroyed, or, when it brought another window forward, once that window
// has handled the request.
//
//   new CFilePropertiesDlg(strCachePath, strUrl, NULL, pFolder, pidlItem, bFolder);
#pragma once

#include "afxdlgs.h"
#include "afxwin.h"

#include "PropertiesResource.h"

#include <shlobj.h>

class CNSFShellFolder;
class CPageGeneral;
class CPageVersion;
class CPageShare;
class CFolderGeneralPage;

// The window class of the Properties window.
#define NSF_PROPERTIES_WINDOW_CLASS "XFileProperties"

class CFilePropertiesDlg : public CDialog
{
public:
    enum
    {
        IDD = IDD_FILE_PROPERTIES
    };

    // pszPublicUrl NULL for none; pidlItem is the item relative to the
    // folder and is not kept beyond the constructor's copy.
    CFilePropertiesDlg(LPCSTR pszCachePath, LPCSTR pszPublicUrl, CWnd* pParent, CNSFShellFolder* pFolder,
                       LPCITEMIDLIST pidlItem, BOOL bFolder);
    virtual ~CFilePropertiesDlg();

    // Hands the path and the URL to the pages (once, from initialisation).
    void FillPages();

    // "<name.ext> Properties".
    static CString MakeTitle(LPCSTR pszCachePath);
    // The window of that title, NULL when there is none.
    static HWND FindPropertiesWindow(LPCSTR pszTitle);

    CPropertySheet m_sheet;
    CPageGeneral* m_pPageGeneral;
    CPageVersion* m_pPageVersion;
    CPageShare* m_pPageShare;
    CFolderGeneralPage* m_pFolderGeneralPage;
    CString m_strPath;
    CString m_strUrl;
    BOOL m_bFolder;
    CNSFShellFolder* m_pFolder;
    LPITEMIDLIST m_pidlItem;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void PostNcDestroy() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // A later request for the same title: lParam is its object.
    afx_msg LRESULT OnDropRequest(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    static BOOL RegisterWindowClass();
};
