// The About box of the main dialog's system menu.
#pragma once

#include "afxwin.h"

class CAboutDlg : public CDialog
{
public:
    CAboutDlg();
};
