// An animation control (common control) playing an AVI clip, here from the
// resource module.
#pragma once

#include "AfxModule.h"
#include "CWnd.h"

#include <commctrl.h>

class CAnimateCtrl : public CWnd
{
public:
    CAnimateCtrl() {}

    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
    {
        return CWnd::Create(ANIMATE_CLASSA, NULL, dwStyle, rect, pParentWnd, nID);
    }
    BOOL Open(UINT nID) { return Open(MAKEINTRESOURCEA(nID)); }
    BOOL Open(LPCSTR lpszFileName)
    {
        return (BOOL)::SendMessageA(m_hWnd, ACM_OPENA, (WPARAM)AfxGetResourceHandle(), (LPARAM)lpszFileName);
    }
    // Frames nFrom to nTo (-1: the last), nRep times (-1: without end).
    BOOL Play(UINT nFrom, UINT nTo, UINT nRep)
    {
        return (BOOL)SendMessage(ACM_PLAY, (WPARAM)nRep, MAKELPARAM(nFrom, nTo));
    }
    BOOL Stop() { return (BOOL)SendMessage(ACM_STOP, 0, 0); }
    BOOL Close() { return (BOOL)SendMessage(ACM_OPENA, 0, 0); }
    BOOL Seek(UINT nTo) { return (BOOL)SendMessage(ACM_PLAY, 1, MAKELPARAM(nTo, nTo)); }
};
