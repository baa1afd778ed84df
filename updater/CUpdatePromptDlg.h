// The Yes/No question of an update run, with its "View Changes" link. Shown
// without owner on the worker thread; IDOK ("Yes") accepts.
#pragma once

#include "afxwin.h"

#include "CLinkStatic.h"
#include "IUpdatePrompt.h"

class CUpdatePromptDlg : public CDialog
{
public:
    CUpdatePromptDlg();

    BOOL OnInitDialog() override;

private:
    CLinkStatic m_link;
};

// The program's prompt: the dialog, modal on the calling thread.
class CUpdatePrompt : public IUpdatePrompt
{
public:
    int AskToUpdate() override;
};
