/*
 * A modal dialog that asks whether to replace an existing file with a new one of the same name.
 * OnInitDialog takes the path, sizes and times the caller set, builds the question and two
 * size-and-time texts, and pushes them into the controls. Both icon controls get the icon of the
 * new file's type. Each button ends the dialog with its own identifier. OnDestroy frees the icon.
 */
#include "CConfirmReplaceDlg.h"

#include "CPathParts.h"

#include <shellapi.h>
#include <shlwapi.h>

namespace
{
// Returns the shell's short byte text for the size, a line break, then "modified:" and the time
// text. A time that failed to format leaves the part after "modified:" empty.
CString SizeAndTime(ULONGLONG nSize, const CString& strTime)
{
    char szSize[256] = "";
    StrFormatByteSize64A((LONGLONG)nSize, szSize, sizeof szSize);
    CString strText;
    strText.Format("%s \nmodified: %s", szSize, (LPCSTR)strTime);
    return strText;
}
} // namespace

CConfirmReplaceDlg::CConfirmReplaceDlg(CWnd* pParent)
    : CDialog(IDD, pParent)
    , m_nExistingSize(0)
    , m_nNewSize(0)
    , m_tExisting(0)
    , m_hFileIcon(NULL)
{
    // FILETIME has no constructor, so the new file's time is zero until the caller fills it.
    m_ftNew.dwLowDateTime = 0;
    m_ftNew.dwHighDateTime = 0;
}

BEGIN_MESSAGE_MAP(CConfirmReplaceDlg, CDialog)
ON_BN_CLICKED(IDYES, &CConfirmReplaceDlg::OnYes)
ON_BN_CLICKED(IDC_YES_TO_ALL, &CConfirmReplaceDlg::OnYesToAll)
ON_BN_CLICKED(IDNO, &CConfirmReplaceDlg::OnNo)
ON_WM_DESTROY()
END_MESSAGE_MAP()

void CConfirmReplaceDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_REPLACE_EXISTING_ICON, m_ctlExistingIcon);
    DDX_Control(pDX, IDC_REPLACE_NEW_ICON, m_ctlNewIcon);
    DDX_Text(pDX, IDC_REPLACE_QUESTION, m_strQuestion);
    DDX_Text(pDX, IDC_REPLACE_EXISTING_TEXT, m_strExisting);
    DDX_Text(pDX, IDC_REPLACE_NEW_TEXT, m_strNew);
}

CString CConfirmReplaceDlg::FormatLocalTime(const SYSTEMTIME& stLocal)
{
    char szDate[32] = "";
    char szTime[32] = "";
    // Both formats must succeed, or the whole text is empty; a partial date without its time is
    // never shown.
    if (!GetDateFormatA(LOCALE_USER_DEFAULT, 0, &stLocal, "ddd',' MMM dd yyyy", szDate, sizeof szDate) ||
        !GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &stLocal, NULL, szTime, sizeof szTime))
        return CString();
    CString strText;
    strText.Format("%s %s", szDate, szTime);
    return strText;
}

CString CConfirmReplaceDlg::FormatTime(time_t tTime)
{
    SYSTEMTIME stLocal;
    // CTime reads the time_t as a moment and GetAsSystemTime gives its fields in local time, so no
    // time zone step is needed here, unlike the FILETIME overload.
    CTime time(tTime);
    if (!time.GetAsSystemTime(stLocal))
        return CString();
    return FormatLocalTime(stLocal);
}

CString CConfirmReplaceDlg::FormatTime(const FILETIME& ftUtc)
{
    SYSTEMTIME stUtc;
    SYSTEMTIME stLocal;
    // A UTC FILETIME is split into fields first, then moved into the current time zone (NULL); a
    // failure at either step gives "".
    if (!FileTimeToSystemTime(&ftUtc, &stUtc) || !SystemTimeToTzSpecificLocalTime(NULL, &stUtc, &stLocal))
        return CString();
    return FormatLocalTime(stLocal);
}

BOOL CConfirmReplaceDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    // The icon of the file's type, from its name alone.
    SHFILEINFOA info;
    memset(&info, 0, sizeof info);
    // SHGFI_USEFILEATTRIBUTES makes the lookup go by name and extension only, so the new path need
    // not exist on disk. The returned icon belongs to this dialog.
    if (SHGetFileInfoA(m_strNewPath, FILE_ATTRIBUTE_NORMAL, &info, sizeof info, SHGFI_ICON | SHGFI_USEFILEATTRIBUTES))
        m_hFileIcon = info.hIcon;
    // Both controls share one handle, which is destroyed once in OnDestroy; a failed lookup leaves
    // both showing no icon.
    m_ctlExistingIcon.SetIcon(m_hFileIcon);
    m_ctlNewIcon.SetIcon(m_hFileIcon);
    m_ctlExistingIcon.ShowWindow(SW_SHOW);
    m_ctlNewIcon.ShowWindow(SW_SHOW);

    CPathParts parts(m_strNewPath);
    m_strQuestion.Format("This folder already contains a file named %s%s", (LPCSTR)parts.GetName(),
                         (LPCSTR)parts.GetExtension());
    m_strExisting = SizeAndTime(m_nExistingSize, FormatTime(m_tExisting));
    m_strNew = SizeAndTime(m_nNewSize, FormatTime(m_ftNew));
    // FALSE copies the three strings into their controls through DoDataExchange.
    UpdateData(FALSE);
    return TRUE;
}

void CConfirmReplaceDlg::OnYes()
{
    EndDialog(IDYES);
}

void CConfirmReplaceDlg::OnYesToAll()
{
    EndDialog(IDC_YES_TO_ALL);
}

void CConfirmReplaceDlg::OnNo()
{
    EndDialog(IDNO);
}

void CConfirmReplaceDlg::OnDestroy()
{
    CDialog::OnDestroy();
    if (m_hFileIcon)
    {
        // Reset to NULL so that the handle is not destroyed a second time.
        DestroyIcon(m_hFileIcon);
        m_hFileIcon = NULL;
    }
}
