// "Confirm File Replace": asked on job thread B during an upload's copy
// phase when the server already holds a file of the same name. The caller
// fills the new file's path and both sizes and times; DoModal answers IDYES,
// IDC_YES_TO_ALL, IDNO or IDCANCEL.
#pragma once

#include "afxwin.h"
#include "JobsResource.h"

#include <time.h>

class CConfirmReplaceDlg : public CDialog
{
public:
    enum
    {
        IDD = IDD_CONFIRM_REPLACE
    };

    explicit CConfirmReplaceDlg(CWnd* pParent = NULL);

    // "ddd',' MMM dd yyyy" and the time of day in the user's locale, local
    // time; "" when the time cannot be converted.
    static CString FormatLocalTime(const SYSTEMTIME& stLocal);
    static CString FormatTime(time_t tTime);
    static CString FormatTime(const FILETIME& ftUtc);

    CString m_strNewPath;
    ULONGLONG m_nExistingSize; // bytes
    ULONGLONG m_nNewSize;
    time_t m_tExisting;
    FILETIME m_ftNew;
    CStatic m_ctlExistingIcon;
    CStatic m_ctlNewIcon;
    CString m_strQuestion;
    CString m_strExisting;
    CString m_strNew;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnYes();
    afx_msg void OnYesToAll();
    afx_msg void OnNo();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    HICON m_hFileIcon;
};
