/*
 * Builds the modeless Properties window. The constructor copies the item ID, then either brings
 * forward a window already showing the same title or registers the window class and creates the
 * dialog. OnInitDialog adds the folder or file General page, the Version page and the Sharing page
 * to an embedded sheet, places the sheet on the placeholder frame and calls FillPages. The object
 * ends in delete this from PostNcDestroy or, for a duplicate request, in OnDropRequest of the
 * window that stayed.
 */
#include "CFilePropertiesDlg.h"

#include "AfxModule.h"
#include "CFolderGeneralPage.h"
#include "CItemIdManager.h"
#include "CPageGeneral.h"
#include "CPageShare.h"
#include "CPageVersion.h"
#include "CPathParts.h"

namespace
{
// Posted to the window that already shows a title: lParam is the object of
// the later request, which created no window and is deleted there.
const UINT WM_PROPERTIES_DROP_REQUEST = WM_APP + 0x124;
// The sheet's corner lies this far left of and above the frame's.
const int kSheetOffset = 7;
// The window extra bytes of the dialog manager.
const int kDialogExtraBytes = 30;
} // namespace

BEGIN_MESSAGE_MAP(CFilePropertiesDlg, CDialog)
ON_MESSAGE(WM_PROPERTIES_DROP_REQUEST, &CFilePropertiesDlg::OnDropRequest)
END_MESSAGE_MAP()

CFilePropertiesDlg::CFilePropertiesDlg(LPCSTR pszCachePath, LPCSTR pszPublicUrl, CWnd* pParent,
                                       CNSFShellFolder* pFolder, LPCITEMIDLIST pidlItem, BOOL bFolder)
    : CDialog()
    , m_pPageGeneral(NULL)
    , m_pPageVersion(NULL)
    , m_pPageShare(NULL)
    , m_pFolderGeneralPage(NULL)
    , m_strPath(pszCachePath ? pszCachePath : "")
    , m_strUrl(pszPublicUrl ? pszPublicUrl : "")
    , m_bFolder(bFolder)
    , m_pFolder(pFolder)
    , m_pidlItem(NULL)
{
    // The caller's ID is copied so the dialog owns its own, which the destructor frees.
    if (pidlItem)
    {
        CItemIdManager ids;
        m_pidlItem = ids.Copy(pidlItem);
    }

    CString strTitle = MakeTitle(m_strPath);
    // Matching is by class and title alone, and the title holds only name and extension, so two
    // files of the same name in different folders share one window.
    HWND hExisting = FindPropertiesWindow(strTitle);
    if (hExisting)
    {
        ::ShowWindow(hExisting, SW_SHOWNORMAL);
        ::BringWindowToTop(hExisting);
        ::SetForegroundWindow(hExisting);
        // The opener does not keep the object: the window that stays
        // deletes it.
        DWORD dwProcess = 0;
        ::GetWindowThreadProcessId(hExisting, &dwProcess);
        // The pointer in lParam means something only inside this process, so only a window of this
        // process is sent it. Returning here leaves m_hWnd unset, which OnDropRequest checks.
        if (dwProcess == ::GetCurrentProcessId())
            ::PostMessageA(hExisting, WM_PROPERTIES_DROP_REQUEST, 0, (LPARAM)this);
        return;
    }

    RegisterWindowClass();
    Create(IDD_FILE_PROPERTIES, pParent);
}

CFilePropertiesDlg::~CFilePropertiesDlg()
{
    delete m_pPageGeneral;
    delete m_pPageVersion;
    delete m_pPageShare;
    delete m_pFolderGeneralPage;
    if (m_pidlItem)
        FreeItemId(m_pidlItem);
}

CString CFilePropertiesDlg::MakeTitle(LPCSTR pszCachePath)
{
    CString strDrive, strDirectory, strName, strExtension;
    // For example, a path ending in "report.txt" gives "report.txt Properties", with the drive and
    // directory dropped.
    CPathParts::SplitText(pszCachePath ? pszCachePath : "", strDrive, strDirectory, strName, strExtension);
    return strName + strExtension + " Properties";
}

HWND CFilePropertiesDlg::FindPropertiesWindow(LPCSTR pszTitle)
{
    return ::FindWindowA(NSF_PROPERTIES_WINDOW_CLASS, pszTitle);
}

BOOL CFilePropertiesDlg::RegisterWindowClass()
{
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.style = CS_DBLCLKS | CS_SAVEBITS | CS_BYTEALIGNWINDOW;
    wc.lpfnWndProc = DefDlgProcA;
    wc.cbClsExtra = 0;
    // A dialog class's window extra bytes must cover what DefDlgProcA keeps per window.
    wc.cbWndExtra = kDialogExtraBytes;
    wc.hInstance = AfxGetResourceHandle();
    // The dialog manager paints the background; the class brush is never used.
    wc.hbrBackground = (HBRUSH)(INT_PTR)(COLOR_WINDOWTEXT + 1);
    wc.lpszClassName = NSF_PROPERTIES_WINDOW_CLASS;
    // A second registration fails harmlessly.
    return ::RegisterClassA(&wc) != 0;
}

BOOL CFilePropertiesDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    if (m_bFolder)
    {
        m_pFolderGeneralPage = new CFolderGeneralPage();
        m_pFolderGeneralPage->SetItem(m_pFolder, m_pidlItem);
        m_sheet.AddPage(m_pFolderGeneralPage);
    }
    else
    {
        m_pPageGeneral = new CPageGeneral();
        m_sheet.AddPage(m_pPageGeneral);
    }
    m_pPageVersion = new CPageVersion();
    m_sheet.AddPage(m_pPageVersion);
    m_pPageShare = new CPageShare();
    m_sheet.AddPage(m_pPageShare);

    // WS_EX_CONTROLPARENT lets IsDialogMessage tab into the controls of the sheet's pages.
    m_sheet.Create(this, WS_CHILD | WS_VISIBLE, WS_EX_CONTROLPARENT);
    m_sheet.SetActivePage(0);

    CWnd* pFrame = GetDlgItem(IDC_PROPERTIES_SHEET_FRAME);
    if (pFrame)
    {
        CRect rcFrame;
        pFrame->GetWindowRect(&rcFrame);
        ScreenToClient(&rcFrame);
        // The sheet is moved but not sized. With a frame at (20, 30) in client coordinates, the
        // sheet's corner goes to (13, 23). The frame is hidden once it has served as the anchor.
        m_sheet.SetWindowPos(NULL, rcFrame.left - kSheetOffset, rcFrame.top - kSheetOffset, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        pFrame->ShowWindow(SW_HIDE);
    }

    SetWindowText(MakeTitle(m_strPath));
    FillPages();
    return TRUE;
}

void CFilePropertiesDlg::FillPages()
{
    // SetFile runs first because its result goes to FillFromFile and decides whether the Version
    // page is removed at the end.
    BOOL bHasVersion = m_pPageVersion ? m_pPageVersion->SetFile(m_strPath) : FALSE;
    if (m_pPageGeneral)
    {
        m_pPageGeneral->FillFromFile(m_strPath, bHasVersion);
        // One file, one time: the list's, which the catalogue holds.
        const NSFItemData* pData = GetItemData(m_pidlItem);
        if (pData)
            m_pPageGeneral->ShowCatalogTime(pData->nTime);
        m_pPageGeneral->ShowPublicUrl(m_strUrl);
    }
    if (m_pPageShare)
        m_pPageShare->SetPath(m_strPath);
    if (!bHasVersion && m_pPageVersion)
        m_sheet.RemovePage(m_pPageVersion);
}

void CFilePropertiesDlg::OnOK()
{
    // OK and Cancel both destroy the modeless window instead of ending a modal loop, which leads
    // to PostNcDestroy and delete this.
    DestroyWindow();
}

void CFilePropertiesDlg::OnCancel()
{
    DestroyWindow();
}

void CFilePropertiesDlg::PostNcDestroy()
{
    delete this;
}

BOOL CFilePropertiesDlg::PreTranslateMessage(MSG* pMsg)
{
    // Without IsDialogMessage, a modeless dialog gets no Tab or arrow-key navigation between its
    // controls.
    if (m_hWnd && ::IsDialogMessageA(m_hWnd, pMsg))
        return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

LRESULT CFilePropertiesDlg::OnDropRequest(WPARAM, LPARAM lParam)
{
    CFilePropertiesDlg* pRequest = reinterpret_cast<CFilePropertiesDlg*>(lParam);
    // The request is deleted only if it is another object that never created a window, so a stray
    // message cannot delete this object or a live dialog.
    if (pRequest && pRequest != this && !pRequest->m_hWnd)
        delete pRequest;
    return 0;
}
