/*
 * Lists the users an item is shared with and removes that sharing. Opening the page shows a
 * placeholder and starts a zero-delay timer. The timer's first tick leases a server connection,
 * asks for the users of the item's server path and keeps the returned array in m_pUsers, with each
 * list item carrying a pointer into it. Selecting a user shows that user's address in the link,
 * and checking users enables Remove Selected. Either removal runs a job under a modal progress
 * dialog and then starts the placeholder and timer cycle again, while m_skipped holds what the
 * last refresh left out.
 */
#include "CPageShare.h"

#include "CCodePageConnection.h"
#include "CJobProgressDlg.h"
#include "CJobRecord.h"
#include "CNSFApp.h"
#include "CachePaths.h"
#include "JobMessages.h"
#include "JobType.h"
#include "JobUserInterface.h"
#include "PropertyTexts.h"

#include "CResponse.h"
#include "CUserNode.h"
#include "IServerConnection.h"

IMPLEMENT_DYNCREATE(CPageShare, CPropertyPage)

BEGIN_MESSAGE_MAP(CPageShare, CPropertyPage)
ON_LBN_SELCHANGE(IDC_SHARE_USERS, &CPageShare::OnSelChangeUsers)
ON_CLBN_CHKCHANGE(IDC_SHARE_USERS, &CPageShare::OnCheckChangeUsers)
ON_BN_CLICKED(IDC_SHARE_REMOVE_SELECTED, &CPageShare::RemoveSelectedSharing)
ON_BN_CLICKED(IDC_SHARE_REMOVE_ALL, &CPageShare::RemoveAllSharing)
ON_WM_TIMER()
END_MESSAGE_MAP()

namespace
{
// Link text and target while no user's address is shown.
const char kNoTarget[] = ".";
const char kUpdating[] = "Updating List...";
// OnTimer uses this id to tell its own tick from the ticks of other timers, which go to the base
// class.
const UINT_PTR kRefreshTimer = 0;
const char kSkippedUsers[] = "Some users of this item cannot be shown in full here:";
const char kNotRemoved[] = "The sharing with these users was not removed: Parcelane cannot name them to the server "
                           "in this computer's code page.";
} // namespace

CPageShare::CPageShare()
    : CPropertyPage(IDD_PAGE_SHARE)
    , m_nUsers(0)
    , m_pUsers(NULL)
{
    CHyperLink::SetStateColors(0xFF0000, 0x808000, 0x800080, (COLORREF)-1);
    m_linkAccessUrl.SetTarget(kNoTarget);
}

CPageShare::~CPageShare()
{
    FreeUsers();
}

void CPageShare::FreeUsers()
{
    // List items keep pointers into this array: RefreshShareList resets the list right after this
    // call, and the destructor runs as the page ends.
    delete[] m_pUsers;
    m_pUsers = NULL;
    m_nUsers = 0;
}

void CPageShare::SetPath(LPCSTR pszPath)
{
    CNSFApp* pApp = NSFGetApp();
    // The service knows the item by its server path, built from the cache path under the app's
    // cache root; a NULL path counts as empty, and with no app the root is empty.
    m_strResource = CacheToServerPath(pApp ? pApp->GetCacheRoot() : CString(), pszPath ? pszPath : "");
}

void CPageShare::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SHARE_USERS, m_listUsers);
    DDX_Control(pDX, IDC_SHARE_REMOVE_SELECTED, m_btnRemoveSelected);
    DDX_Control(pDX, IDC_SHARE_REMOVE_ALL, m_btnRemoveAll);
    DDX_Control(pDX, IDC_SHARE_ACCESS_URL, m_linkAccessUrl);
}

BOOL CPageShare::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    ShowUpdating();
    return TRUE;
}

void CPageShare::ShowUpdating()
{
    m_listUsers.ResetContent();
    // The placeholder has no item data, so selecting it shows no address and checking it adds no
    // user to a removal.
    m_listUsers.AddString(kUpdating);
    UpdateData(FALSE);
    // The list is filled at the first tick, once the page is on the screen.
    SetTimer(kRefreshTimer, 0);
}

void CPageShare::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kRefreshTimer)
    {
        CPropertyPage::OnTimer(nIDEvent);
        return;
    }
    // Killed first: a message of the refresh would let the timer tick again.
    KillTimer(kRefreshTimer);
    RefreshShareList();
}

void CPageShare::RefreshShareList()
{
    FreeUsers();
    m_btnRemoveSelected.EnableWindow(FALSE);
    m_listUsers.ResetContent();
    m_linkAccessUrl.SetLinkText(kNoTarget);
    m_linkAccessUrl.SetTarget(kNoTarget);

    BOOL bListed = FALSE;
    CUserNode* pUsers = NULL;
    int nUsers = 0;
    CSkippedItems skipped;
    {
        // The lease and the response live only in this block, so the connection is given back
        // before the list is filled and any box is shown; with no connection bListed stays FALSE.
        CServerLease server;
        CResponse response;
        // The connection notes the users and addresses it has to leave out.
        if (server)
            bListed = server.CodePage()->GetUsersOnResource(m_strResource, &pUsers, &nUsers, &response, &skipped);
    }
    // On failure the skipped set is cleared rather than kept from an earlier refresh.
    m_skipped = bListed ? skipped : CSkippedItems();
    // A NULL array is accepted only with a count of 0, meaning the item has no users; anything
    // else that is not a success goes to the else branch.
    if (bListed && (pUsers || nUsers == 0))
    {
        m_pUsers = pUsers;
        m_nUsers = pUsers ? nUsers : 0;
        // Each list item's data points at its user in m_pUsers and stays valid until the next
        // FreeUsers.
        for (int j = 0; j < m_nUsers; ++j)
        {
            const char* pszId = m_pUsers[j].GetUserId();
            int nItem = m_listUsers.AddString(pszId ? pszId : "");
            // A negative index means AddString failed; that user stays in the array, where Remove
            // All still reaches it, but gets no list item.
            if (nItem >= 0)
                m_listUsers.SetItemDataPtr(nItem, &m_pUsers[j]);
        }
        // Remove All also answers for the users it cannot list.
        m_btnRemoveAll.EnableWindow(m_nUsers > 0 || m_skipped.Only(CSkippedItems::NOT_IN_CODE_PAGE).GetCount() > 0);
    }
    else
    {
        delete[] pUsers;
        m_nUsers = 0;
        // After a failed refresh Remove All is off; after a success it is on even with no listed
        // users, for example when two users were left off because the code page cannot hold them.
        m_btnRemoveAll.EnableWindow(FALSE);
    }
    // The child controls are redrawn too, so the emptied or refilled list and the link repaint at
    // once.
    RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    UpdateData(FALSE);
    TellSkipped();
}

void CPageShare::TellSkipped()
{
    // The box appears only when the text changes, so a refresh after a removal that finds the same
    // unlisted users does not show it again.
    CString strText = m_skipped.GetCount() > 0 ? m_skipped.FormatText(kSkippedUsers, GetBoxPathShortener()) : CString();
    if (strText == m_strToldSkipped)
        return;
    m_strToldSkipped = strText;
    ShowLeftOutBox(m_skipped, kSkippedUsers);
}

void CPageShare::OnSelChangeUsers()
{
    UpdateData(TRUE);
    int nSel = m_listUsers.GetCurSel();
    CUserNode* pUser = nSel >= 0 ? (CUserNode*)m_listUsers.GetItemDataPtr(nSel) : NULL;
    // No selection, the placeholder with no data, or a failed data read all show the no-target
    // link.
    if (nSel < 0 || !pUser || pUser == (CUserNode*)(LONG_PTR)LB_ERR)
    {
        m_linkAccessUrl.SetLinkText(kNoTarget);
        m_linkAccessUrl.SetTarget(kNoTarget);
    }
    else
    {
        CString strUrl = pUser->GetAddress() ? pUser->GetAddress() : "";
        m_linkAccessUrl.SetTarget(strUrl);
        // Only the shown text is shortened; the link still opens the full address.
        m_linkAccessUrl.SetLinkText(ShortenLinkText(strUrl));
    }
    UpdateData(FALSE);
}

void CPageShare::OnCheckChangeUsers()
{
    UpdateData(TRUE);
    BOOL bChecked = FALSE;
    // The loop stops at the first checked item; Remove Selected stays enabled while any item is
    // checked.
    for (int i = 0; i < m_listUsers.GetCount() && !bChecked; ++i)
        bChecked = m_listUsers.GetCheck(i) == BST_CHECKED;
    m_btnRemoveSelected.EnableWindow(bChecked);
    UpdateData(FALSE);
    m_btnRemoveSelected.Invalidate();
}

void CPageShare::RemoveSelectedSharing()
{
    CStringArray arrUsers;
    for (int i = 0; i < m_listUsers.GetCount(); ++i)
    {
        if (m_listUsers.GetCheck(i) != BST_CHECKED)
            continue;
        CUserNode* pUser = (CUserNode*)m_listUsers.GetItemDataPtr(i);
        // Unchecked items, the placeholder and users without an id are left out.
        if (pUser && pUser->GetUserId())
            arrUsers.Add(pUser->GetUserId());
    }
    // Every user named here was on the list, so there are no unnamed users to report.
    RemoveSharing(arrUsers, CSkippedItems());
}

void CPageShare::RemoveAllSharing()
{
    CStringArray arrUsers;
    for (int j = 0; j < m_nUsers; ++j)
        arrUsers.Add(m_pUsers[j].GetUserId() ? m_pUsers[j].GetUserId() : "");
    // A user the list could not show cannot be named to the server either:
    // say so rather than leave that access in place without a word.
    CSkippedItems unlisted = m_skipped.Only(CSkippedItems::NOT_IN_CODE_PAGE);
    RemoveSharing(arrUsers, unlisted);
}

void CPageShare::RemoveSharing(const CStringArray& arrUsers, const CSkippedItems& notRemoved)
{
    // With no named users no job runs, but the report and the refresh still happen: Remove All
    // with only unlisted users shows just the box.
    if (arrUsers.GetSize() > 0)
    {
        CJobRecord* pJob = new CJobRecord();
        pJob->m_nType = JOB_REMOVE_SHARING;
        pJob->m_arrUsers.Copy(arrUsers);
        pJob->m_strResource = m_strResource;
        CJobProgressDlg dlg(NULL);
        dlg.SetJob(pJob);
        dlg.m_strText = "Removing Shared Access";
        // DoModal does not return until the progress dialog closes, so the refresh below starts
        // after that.
        dlg.DoModal();
    }
    ShowLeftOutBox(notRemoved, kNotRemoved);
    // The list is asked for again through the timer rather than refreshed here directly.
    ShowUpdating();
}
