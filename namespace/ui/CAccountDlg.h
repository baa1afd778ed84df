// The account's figures: name, e-mail address, storage and bandwidth, and a
// pie of the used and free storage. Read once from the application's
// account record when the dialog opens; OK and Cancel only close it.
#pragma once

#include "afxwin.h"

#include "CHyperLink.h"
#include "CPieChartWnd.h"
#include "RootResource.h"

// The service's home page, where an account is upgraded.
#define NSF_HOME_PAGE_URL "https://www.parcelane.com/"

class CAccountDlg : public CDialog
{
public:
    enum
    {
        IDD = IDD_ACCOUNT
    };

    explicit CAccountDlg(CWnd* pParent = NULL);

    CHyperLink m_linkUpgrade;
    CPieChartWnd m_chart;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    DECLARE_MESSAGE_MAP()
};
