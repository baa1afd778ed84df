// The Sharing page of the Properties window: the users an item is shared
// with, asked from the service once the page is on the screen, the access
// URL of the selected user, and the removal of the sharing for the checked
// users or for all of them through a job under the job progress dialog.
#pragma once

#include "afxdlgs.h"
#include "afxwin.h"

#include "CCheckListBox.h"
#include "CHyperLink.h"
#include "CSkippedItems.h"
#include "PropertiesResource.h"

class CUserNode;

class CPageShare : public CPropertyPage
{
    DECLARE_DYNCREATE(CPageShare)

public:
    enum
    {
        IDD = IDD_PAGE_SHARE
    };

    CPageShare();
    virtual ~CPageShare();

    // The item's cache path; the page names it to the service by its
    // server path.
    void SetPath(LPCSTR pszPath);
    const CString& GetResourcePath() const { return m_strResource; }
    // Asks the service for the item's users and lists them.
    void RefreshShareList();

    virtual void RemoveSelectedSharing();
    virtual void RemoveAllSharing();

    int GetUserCount() const { return m_nUsers; }

    CCheckListBox m_listUsers;
    CButton m_btnRemoveSelected;
    CButton m_btnRemoveAll;
    CString m_strResource;
    int m_nUsers;
    CUserNode* m_pUsers;
    CHyperLink m_linkAccessUrl;
    // What the last refresh could not show: users whose ids the code page
    // cannot hold (left off the list) and access URLs it cannot hold.
    CSkippedItems m_skipped;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnSelChangeUsers();
    afx_msg void OnCheckChangeUsers();
    afx_msg void OnTimer(UINT_PTR nIDEvent);

    DECLARE_MESSAGE_MAP()

private:
    void FreeUsers();
    // Runs the removal for the users and tells which were not removed,
    // then lists the users again.
    void RemoveSharing(const CStringArray& arrUsers, const CSkippedItems& notRemoved);
    void ShowUpdating();
    // Tells what the refresh could not show, unless it was told already.
    void TellSkipped();

    CString m_strToldSkipped;
};
