// The New Folder command's prompt: a label and the name of the new folder.
#pragma once

#include "afxwin.h"
#include "JobsResource.h"

class CNewFolderDlg : public CDialog
{
public:
    enum
    {
        IDD = IDD_NEW_FOLDER
    };

    explicit CNewFolderDlg(CWnd* pParent = NULL);

    CString m_strLabel;
    CString m_strName;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
