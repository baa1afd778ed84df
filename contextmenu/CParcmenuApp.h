// The framework application object of Parcmenu: it owns the COM module.
#pragma once

#include "afx.h"
#include "CWinApp.h"

class CParcmenuApp : public CWinApp
{
public:
    BOOL InitInstance() override;
    int ExitInstance() override;
};
