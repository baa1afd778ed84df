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

CString BytesText(LONGLONG n)
{
    CString str;
    str.Format("%s bytes", (LPCSTR)FormatThousands(ByteCount(n)));
    return str;
}

// The used slice's degrees, from the used share rounded to the nearest
// whole percent: each label, read back from its slice's degrees, then shows
// its nearest percentage and the two sum to 100 (84.0 % used: 84 and 16).
// Without a capacity the disc is all used space. Taken in 128 bits: a
// capacity may come near 2^63.
int UsedAngle(LONGLONG nUsed, LONGLONG nCapacity)
{
    if (nCapacity <= 0)
        return 360;
    int nPercent = (int)(((__int128)nUsed * 200 + nCapacity) / ((__int128)nCapacity * 2));
    return nPercent * 360 / 100;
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

    LONGLONG nUsed = (LONGLONG)ByteCount(props.GetUsedStorageQuota64());
    LONGLONG nCapacity = (LONGLONG)ByteCount(props.GetMaxStorageQuota64());
    LONGLONG nFree = nCapacity - nUsed;
    if (nFree < 1)
        nFree = 0;
    SetDlgItemText(IDC_ACCOUNT_USED, BytesText(nUsed));
    SetDlgItemText(IDC_ACCOUNT_FREE, BytesText(nFree));
    SetDlgItemText(IDC_ACCOUNT_USED_SHORT, FormatByteSize(ByteCount(nUsed)));
    SetDlgItemText(IDC_ACCOUNT_FREE_SHORT, FormatByteSize(ByteCount(nFree)));
    SetDlgItemText(IDC_ACCOUNT_CAPACITY, BytesText(nCapacity));
    SetDlgItemText(IDC_ACCOUNT_CAPACITY_SHORT, FormatByteSize(ByteCount(nCapacity)));

    m_chart.SubclassDlgItem(IDC_ACCOUNT_PIE, this);

    int nUsedAngle = UsedAngle(nCapacity - nFree, nCapacity);
    m_chart.AddSlice(0xFF0000, 0xFFFFFF, nUsedAngle);
    m_chart.AddSlice(0xFF00FF, 0xFFFFFF, 360 - nUsedAngle);

    SetDlgItemText(IDC_ACCOUNT_BANDWIDTH_ALLOWED, FormatByteSize(ByteCount(props.GetMaxBandwidthQuota64())));
    SetDlgItemText(IDC_ACCOUNT_BANDWIDTH_USED, FormatByteSize(ByteCount(props.GetUsedBandwidthQuota64())));
    return TRUE;
}
