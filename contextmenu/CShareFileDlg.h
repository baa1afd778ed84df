// "Share File": asks for the user to share with. Nothing is done with the
// answer yet.
#pragma once

#include "afxwin.h"

#include "ParcmenuResource.h"

class CShareFileDlg : public CDialog
{
public:
    enum
    {
        IDD = IDD_SHARE_FILE
    };

    explicit CShareFileDlg(CWnd* pParent = NULL);
};
