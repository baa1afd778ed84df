#include "CAccountDlg.h"

#include "CNSFApp.h"
#include "CUserProperties.h"
#include "Formatting.h"
#include "resource.h"

namespace
{
LPCSTR TextOf(const char* psz)
{
    return psz ? psz : "";
}

// Quotas travel as 64-bit numbers; the formatters take 32 bits.
DWORD ToDword(LONGLONG n)
{
    if (n < 0)
        return 0;
    return n > 0xFFFFFFFFLL ? 0xFFFFFFFFu : (DWORD)n;
}

CString BytesText(LONGLONG n)
{
    CString str;
    str.Format("%s bytes", (LPCSTR)FormatThousands(ToDword(n)));
    return str;
}
} // namespace

BEGIN_MESSAGE_MAP(CAccountDlg, CDialog)
END_MESSAGE_MAP()

CAccountDlg::CAccountDlg(CWnd* pParent)
    : CDialog(IDD_ACCOUNT, pParent)
{
}

void CAccountDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ACCOUNT_UPGRADE, m_linkUpgrade);
}

BOOL CAccountDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    char szTab[64] = "";
    LoadStringA(AfxGetResourceHandle(), IDS_USER_PROPERTIES, szTab, sizeof(szTab));
    HWND hwndTab = ::GetDlgItem(m_hWnd, IDC_ACCOUNT_TAB);
    if (hwndTab)
    {
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        item.pszText = szTab;
        ::SendMessageA(hwndTab, TCM_INSERTITEMA, 0, (LPARAM)&item);
        ::SetWindowPos(hwndTab, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }

    m_linkUpgrade.SetTarget(NSF_HOME_PAGE_URL);

    // A copy: the timer thread replaces the application's record at every
    // refresh while the dialog is open.
    CUserProperties props;
    NSFGetApp()->GetUserPropertiesCopy(props);

    CString str;
    str.Format("Parcelane Account details of %s %s", TextOf(props.GetFirstName()), TextOf(props.GetLastName()));
    SetDlgItemText(IDC_ACCOUNT_HEADING, str);
    str.Format("Email id: %s", TextOf(props.GetEmailid()));
    SetDlgItemText(IDC_ACCOUNT_EMAIL, str);

    LONGLONG nUsed = props.GetUsedStorageQuota();
    LONGLONG nCapacity = props.GetMaxStorageQuota();
    LONGLONG nFree = nCapacity - nUsed;
    if (nFree < 1)
        nFree = 0;
    SetDlgItemText(IDC_ACCOUNT_USED, BytesText(nUsed));
    SetDlgItemText(IDC_ACCOUNT_FREE, BytesText(nFree));
    SetDlgItemText(IDC_ACCOUNT_USED_SHORT, FormatByteSize(ToDword(nUsed)));
    SetDlgItemText(IDC_ACCOUNT_FREE_SHORT, FormatByteSize(ToDword(nFree)));
    SetDlgItemText(IDC_ACCOUNT_CAPACITY, BytesText(nCapacity));
    SetDlgItemText(IDC_ACCOUNT_CAPACITY_SHORT, FormatByteSize(ToDword(nCapacity)));

    m_chart.SubclassDlgItem(IDC_ACCOUNT_PIE, this);

    // Without a capacity nothing is free: the disc is all used space.
    int nFreePercent = nCapacity > 0 ? (int)(nFree * 100 / nCapacity) : 0;
    int nFreeAngle = nFreePercent * 360 / 100;
    m_chart.AddSlice(0xFF0000, 0xFFFFFF, 360 - nFreeAngle);
    m_chart.AddSlice(0xFF00FF, 0xFFFFFF, nFreeAngle);

    SetDlgItemText(IDC_ACCOUNT_BANDWIDTH_ALLOWED, FormatByteSize(ToDword(props.GetMaxBandwidthQuota())));
    SetDlgItemText(IDC_ACCOUNT_BANDWIDTH_USED, FormatByteSize(ToDword(props.GetUsedBandwidthQuota())));
    return TRUE;
}
