/*
 * Makes a static-text control act as a link: it recolours by state, underlines while the pointer
 * is over it, sizes itself to its text, and opens its target on a click or on Space. Colours and
 * the cursor are static, so every link shares them; the own font m_font belongs to each control
 * and is replaced only after the new font is in place. Following goes through OpenInBrowser, which
 * accepts only plain http or https URLs and tries the replaceable s_pfnShellOpen before the
 * registered .htm open command. A target of "." means no link and is never opened.
 */
#include "CHyperLink.h"

#include <shellapi.h>

IMPLEMENT_DYNAMIC(CHyperLink, CStatic)

COLORREF CHyperLink::s_crLink = RGB(0, 0, 255);
COLORREF CHyperLink::s_crActive = RGB(0, 128, 128);
COLORREF CHyperLink::s_crVisited = RGB(128, 0, 128);
COLORREF CHyperLink::s_crHover = RGB(255, 0, 0);
// Loaded once by LoadHandCursor and shared by every link; NULL leaves the default cursor in place.
HCURSOR CHyperLink::s_hHandCursor = NULL;

namespace
{
INT_PTR ShellOpen(LPCSTR pszUrl, int nShowCmd)
{
    return (INT_PTR)ShellExecuteA(NULL, "open", pszUrl, NULL, NULL, nShowCmd);
}
} // namespace

// Starts as the ShellExecuteA wrapper and can be replaced through SetShellOpen.
CHyperLink::ShellOpenFunction CHyperLink::s_pfnShellOpen = ShellOpen;

namespace
{
const char kNoTarget[] = ".";
const int kCommandLineSize = 520;
const DWORD kRegTextSize = 260;

// A link target we open: http or https, and nothing that could end the
// quoted argument it becomes or smuggle control characters in.
BOOL StartsWithNoCase(LPCSTR pszText, LPCSTR pszPrefix)
{
    // A case-insensitive compare of the first prefix-length characters under the invariant locale.
    int nLength = lstrlenA(pszPrefix);
    return lstrlenA(pszText) >= nLength &&
           CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, pszText, nLength, pszPrefix, nLength) == CSTR_EQUAL;
}

BOOL IsWebUrl(LPCSTR pszUrl)
{
    if (!StartsWithNoCase(pszUrl, "http://") && !StartsWithNoCase(pszUrl, "https://"))
        return FALSE;
    for (const unsigned char* p = (const unsigned char*)pszUrl; *p; ++p)
    {
        if (*p <= ' ' || *p == '"' || *p >= 0x7F)
            return FALSE;
    }
    return TRUE;
}

BOOL ReadDefaultValue(HKEY hRoot, LPCSTR pszKey, char* pszValue)
{
    HKEY hKey = NULL;
    if (RegOpenKeyExA(hRoot, pszKey, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
        return FALSE;
    // The size in bytes of the caller's buffer, which must hold kRegTextSize characters.
    DWORD cbValue = kRegTextSize;
    DWORD dwType = 0;
    LONG lResult = RegQueryValueExA(hKey, NULL, NULL, &dwType, (BYTE*)pszValue, &cbValue);
    RegCloseKey(hKey);
    if (lResult != ERROR_SUCCESS || (dwType != REG_SZ && dwType != REG_EXPAND_SZ) || cbValue == 0)
        return FALSE;
    // Terminates inside the buffer even when the stored text had no terminator.
    pszValue[cbValue < kRegTextSize ? cbValue : kRegTextSize - 1] = '\0';
    return TRUE;
}
} // namespace

BEGIN_MESSAGE_MAP(CHyperLink, CStatic)
ON_WM_CTLCOLOR_REFLECT()
ON_WM_SETCURSOR()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_KEYDOWN()
ON_WM_CAPTURECHANGED()
ON_WM_NCHITTEST()
END_MESSAGE_MAP()

CHyperLink::CHyperLink()
    : m_nActive(0)
    , m_nOver(0)
    , m_dwStyle(LS_AUTOSIZE | LS_FOCUS_ON_CLICK)
{
}

CHyperLink::~CHyperLink()
{
    m_font.DeleteObject();
}

void CHyperLink::SetStateColors(COLORREF crLink, COLORREF crActive, COLORREF crVisited, COLORREF crHover)
{
    s_crLink = crLink;
    s_crActive = crActive;
    s_crVisited = crVisited;
    // A hover colour of -1 means the system highlight colour.
    s_crHover = crHover == (COLORREF)-1 ? GetSysColor(COLOR_HIGHLIGHT) : crHover;
}

void CHyperLink::SetTarget(LPCSTR pszTarget)
{
    m_strTarget = pszTarget;
    // Before the window exists, only the target is stored; once it exists, the control refits
    // while hidden.
    if (::IsWindow(m_hWnd))
    {
        ShowWindow(SW_HIDE);
        FitToText();
        ShowWindow(SW_SHOW);
    }
}

void CHyperLink::SetLinkText(LPCSTR pszText)
{
    if (!::IsWindow(m_hWnd))
        return;
    ShowWindow(SW_HIDE);
    SetWindowText(pszText);
    FitToText();
    ShowWindow(SW_SHOW);
}

void CHyperLink::PreSubclassWindow()
{
    CString strText;
    GetWindowText(strText);
    // Text and target fill each other: an empty target takes the text, and empty text shows the
    // target.
    if (m_strTarget.IsEmpty())
        m_strTarget = strText;
    if (strText.IsEmpty())
        SetWindowText(m_strTarget);

    if (MakeOwnFont())
    {
        SendMessage(WM_SETFONT, (WPARAM)(HFONT)m_font, TRUE);
        FitToText();
    }
    else
    {
        // Without an own font, the control keeps its size.
        m_dwStyle &= ~LS_AUTOSIZE;
    }
    // The cursor is loaded unless the style asks for none.
    if (!(m_dwStyle & LS_NO_HAND_CURSOR))
        LoadHandCursor();
    CStatic::PreSubclassWindow();
}

BOOL CHyperLink::MakeOwnFont()
{
    HFONT hFont = (HFONT)SendMessage(WM_GETFONT, 0, 0);
    if (hFont == NULL)
        return FALSE;
    LOGFONTA lf;
    if (GetObjectA(hFont, sizeof lf, &lf) == 0)
        return FALSE;
    lf.lfUnderline = (m_dwStyle & LS_UNDERLINE) ? TRUE : FALSE;
    HFONT hOwn = CreateFontIndirectA(&lf);
    if (hOwn == NULL)
        return FALSE;
    // The control may still draw with the old own font: it goes only after
    // the new one is in place.
    CFont old;
    old.Attach(m_font.Detach());
    m_font.Attach(hOwn);
    // The control is switched to the new font only if it still uses the old own font.
    if (::IsWindow(m_hWnd) && (HFONT)SendMessage(WM_GETFONT, 0, 0) == (HFONT)old.m_hObject)
        SendMessage(WM_SETFONT, (WPARAM)hOwn, FALSE);
    old.DeleteObject();
    return TRUE;
}

HBRUSH CHyperLink::CtlColor(CDC* pDC, UINT)
{
    COLORREF cr = s_crLink;
    // The hover colour wins over the active colour when hover highlighting is on; the active
    // colour is skipped under LS_IGNORE_ACTIVE.
    if (m_nOver && (m_dwStyle & LS_HOVER_HIGHLIGHT))
        cr = s_crHover;
    else if (m_nActive && !(m_dwStyle & LS_IGNORE_ACTIVE))
        cr = s_crActive;
    pDC->SetTextColor(cr);
    pDC->SetBkMode(TRANSPARENT);
    // Draws transparent text on a hollow brush, so the parent's background shows through.
    return (HBRUSH)GetStockObject(HOLLOW_BRUSH);
}

BOOL CHyperLink::OnSetCursor(CWnd*, UINT, UINT)
{
    // FALSE lets the default cursor handling run.
    if (s_hHandCursor == NULL)
        return FALSE;
    ::SetCursor(s_hHandCursor);
    return TRUE;
}

void CHyperLink::OnMouseMove(UINT, CPoint point)
{
    // On the first move over the control, it underlines, redraws and captures the mouse so that
    // leaving can be detected.
    if (!m_nOver)
    {
        m_nOver = 1;
        ChangeStyle(0, LS_UNDERLINE, TRUE);
        Invalidate();
        SetCapture();
        return;
    }
    CRect rcClient;
    GetClientRect(&rcClient);
    // Leaving the client area releases capture, and OnCaptureChanged then ends the hover.
    if (!rcClient.PtInRect(point))
        ReleaseCapture();
}

void CHyperLink::OnCaptureChanged(CWnd* pWnd)
{
    // Runs on any loss of capture, not only on leaving.
    m_nOver = 0;
    ChangeStyle(LS_UNDERLINE, 0, TRUE);
    Invalidate();
    CStatic::OnCaptureChanged(pWnd);
}

void CHyperLink::OnLButtonDown(UINT, CPoint)
{
    if (m_dwStyle & LS_FOCUS_ON_CLICK)
        SetFocus();
    // Follows on press with LS_FOLLOW_ON_PRESS; otherwise OnLButtonUp follows after a press seen
    // here.
    if (m_dwStyle & LS_FOLLOW_ON_PRESS)
        Follow();
    m_nActive = 1;
}

void CHyperLink::OnLButtonUp(UINT, CPoint)
{
    if (m_nActive && !(m_dwStyle & LS_FOLLOW_ON_PRESS))
        Follow();
}

void CHyperLink::OnSetFocus(CWnd*)
{
    m_nActive = 1;
    Invalidate();
}

void CHyperLink::OnKillFocus(CWnd*)
{
    m_nOver = 0;
    m_nActive = 0;
    Invalidate();
}

void CHyperLink::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // Space follows the link; every other key goes to the static.
    if (nChar == VK_SPACE)
        Follow();
    else
        CStatic::OnKeyDown(nChar, nRepCnt, nFlags);
}

LRESULT CHyperLink::OnNcHitTest(CPoint)
{
    // Every point counts as client area, so the static receives mouse messages.
    return HTCLIENT;
}

int CHyperLink::ChangeStyle(DWORD dwClear, DWORD dwSet, BOOL bRedraw)
{
    // A bit that is both cleared and set is refused with 0.
    if (dwClear & dwSet)
        return 0;
    m_dwStyle = dwSet | (m_dwStyle & ~dwClear);
    if (!bRedraw || !::IsWindow(m_hWnd))
        return 1;

    // An underline change rebuilds the current font with the new underline flag; ApplyFont makes
    // its own copy, so the local font may go when this block ends.
    if (((dwClear | dwSet) & LS_UNDERLINE) && SendMessage(WM_GETFONT, 0, 0) != 0)
    {
        LOGFONTA lf;
        if (GetObjectA((HFONT)SendMessage(WM_GETFONT, 0, 0), sizeof lf, &lf))
        {
            lf.lfUnderline = (m_dwStyle & LS_UNDERLINE) ? TRUE : FALSE;
            CFont font;
            if (font.CreateFontIndirect(&lf))
                ApplyFont(&font);
        }
    }
    // Refits only when autosize is being turned on; turning hover highlight off redraws.
    if (dwSet & LS_AUTOSIZE)
        FitToText();
    if (dwClear & LS_HOVER_HIGHLIGHT)
        Invalidate();
    return 1;
}

void CHyperLink::ApplyFont(CFont* pFont)
{
    LOGFONTA lf;
    if (pFont == NULL || pFont->GetLogFont(&lf) == 0)
        return;
    HFONT hNew = CreateFontIndirectA(&lf);
    if (hNew == NULL)
        return;
    // Hidden during the swap; the old own font is deleted only after the control has the new one.
    ShowWindow(SW_HIDE);
    CFont old;
    old.Attach(m_font.Detach());
    m_font.Attach(hNew);
    SendMessage(WM_SETFONT, (WPARAM)hNew, TRUE);
    old.DeleteObject();
    FitToText();
    ShowWindow(SW_SHOW);
}

void CHyperLink::FitToText()
{
    // Does nothing without LS_AUTOSIZE or a window.
    if (!(m_dwStyle & LS_AUTOSIZE) || !::IsWindow(m_hWnd))
        return;
    CWnd* pParent = GetParent();
    CRect rcWindow;
    GetWindowRect(&rcWindow);
    if (pParent)
        pParent->ScreenToClient(&rcWindow);
    CRect rcClient;
    GetClientRect(&rcClient);

    CString strText;
    GetWindowText(strText);
    CSize size(0, 0);
    HDC hdc = ::GetDC(m_hWnd);
    // Measured with the own font when there is one, else with the DC's current font.
    HGDIOBJ hOld = m_font.m_hObject ? SelectObject(hdc, m_font.m_hObject) : NULL;
    SIZE extent = {0, 0};
    GetTextExtentPoint32A(hdc, strText, strText.GetLength(), &extent);
    if (hOld)
        SelectObject(hdc, hOld);
    ::ReleaseDC(m_hWnd, hdc);
    size.cx = extent.cx;
    size.cy = extent.cy;

    DWORD dwStyle = GetStyle();
    CRect rc = rcClient;
    rc.OffsetRect(rcWindow.left, rcWindow.top);
    // Centred vertically with SS_CENTERIMAGE, else kept at the top.
    if (dwStyle & SS_CENTERIMAGE)
    {
        int nSpare = rc.Height() - size.cy;
        rc.top += nSpare / 2;
        rc.bottom = rc.top + size.cy;
    }
    else
    {
        rc.bottom = rc.top + size.cy;
    }
    // Horizontal placement follows the alignment: with a 100-pixel client and 60-pixel text,
    // SS_CENTER moves the left edge by 20, SS_RIGHT keeps the right edge, and otherwise the left
    // edge stays.
    DWORD dwAlign = dwStyle & SS_TYPEMASK;
    if (dwAlign == SS_CENTER)
    {
        int nSpare = rc.Width() - size.cx;
        rc.left += nSpare / 2;
        rc.right = rc.left + size.cx;
    }
    else if (dwAlign == SS_RIGHT)
    {
        rc.left = rc.right - size.cx;
    }
    else
    {
        rc.right = rc.left + size.cx;
    }
    // Enlarged by the frame: window size minus client size.
    int nFrameX = rcWindow.Width() - rcClient.Width();
    int nFrameY = rcWindow.Height() - rcClient.Height();
    MoveWindow(rc.left, rc.top, rc.Width() + nFrameX, rc.Height() + nFrameY, TRUE);
}

void CHyperLink::LoadHandCursor()
{
    if (s_hHandCursor)
        return;
    char szPath[MAX_PATH];
    UINT n = GetWindowsDirectoryA(szPath, MAX_PATH);
    // Gives up when the directory plus the file name would not fit MAX_PATH.
    if (n == 0 || n + sizeof "\\winhlp32.exe" > MAX_PATH)
        return;
    lstrcatA(szPath, "\\winhlp32.exe");
    HMODULE hModule = LoadLibraryExA(szPath, NULL, LOAD_LIBRARY_AS_DATAFILE);
    if (hModule == NULL)
        return;
    // Resource 106 of the file, which is loaded as data only.
    HCURSOR hCursor = (HCURSOR)LoadImageA(hModule, MAKEINTRESOURCEA(106), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE);
    if (hCursor)
    {
        // The copy outlives the module freed below.
        s_hHandCursor = CopyCursor(hCursor);
        DestroyCursor(hCursor);
    }
    FreeLibrary(hModule);
}

void CHyperLink::Follow()
{
    // "." is the no-target marker.
    if (m_strTarget == kNoTarget)
        return;
    INT_PTR nResult = OpenInBrowser(m_strTarget, SW_SHOW);
    // A result above 32 means success, as with ShellExecute.
    if (nResult > 32)
    {
        Invalidate();
        return;
    }
    MessageBeep(MB_ICONEXCLAMATION);
    ShowOpenError(nResult);
}

INT_PTR CHyperLink::OpenInBrowser(LPCSTR pszUrl, int nShowCmd)
{
    // Anything but a plain web URL is refused without opening and reported as no association.
    if (!IsWebUrl(pszUrl))
        return SE_ERR_NOASSOC;
    INT_PTR nResult = s_pfnShellOpen(pszUrl, nShowCmd);
    if (nResult > 32)
        return nResult;

    // The program that opens web pages, with the URL as its one argument.
    char szClass[kRegTextSize];
    char szCommand[kRegTextSize];
    // Fallback when the shell opener fails: read the .htm class, then that class's open command.
    if (!ReadDefaultValue(HKEY_CLASSES_ROOT, ".htm", szClass))
        return nResult;
    CString strKey = CString(szClass) + "\\shell\\open\\command";
    if (!ReadDefaultValue(HKEY_CLASSES_ROOT, strKey, szCommand))
        return nResult;

    CString strCommand(szCommand);
    int nCut = strCommand.Find("\"%1\"");
    if (nCut < 0)
        nCut = strCommand.Find("%1");
    if (nCut >= 0)
        strCommand = strCommand.Left(nCut);
    strCommand.TrimRight();
    strCommand += " \"";
    strCommand += pszUrl;
    strCommand += "\"";
    // A command that is too long keeps the shell opener's failure code.
    if (strCommand.GetLength() >= kCommandLineSize)
        return nResult;
    return (INT_PTR)WinExec(strCommand, nShowCmd);
}

CHyperLink::ShellOpenFunction CHyperLink::SetShellOpen(ShellOpenFunction pfnOpen)
{
    ShellOpenFunction pfnOld = s_pfnShellOpen;
    // NULL restores the built-in opener; the previous opener is returned so the caller can put it
    // back.
    s_pfnShellOpen = pfnOpen ? pfnOpen : ShellOpen;
    return pfnOld;
}

CString CHyperLink::OpenErrorText(INT_PTR nCode)
{
    CString strReason;
    switch (nCode)
    {
    // Code 0 means out of memory or resources.
    case 0:
        strReason = "The operating system is out\nof memory or resources.";
        break;
    case SE_ERR_FNF:
        strReason = "The specified file was not found.";
        break;
    case SE_ERR_PNF:
        strReason = "The specified path was not found.";
        break;
    case SE_ERR_ACCESSDENIED:
        strReason = "The operating system denied\naccess to the specified file.";
        break;
    case SE_ERR_OOM:
        strReason = "There was not enough memory to complete the operation.";
        break;
    case ERROR_BAD_FORMAT:
        strReason = "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
        break;
    case SE_ERR_SHARE:
        strReason = "A sharing violation occurred. ";
        break;
    case SE_ERR_ASSOCINCOMPLETE:
        strReason = "The filename association is\nincomplete or invalid.";
        break;
    case SE_ERR_DDETIMEOUT:
        strReason = "The DDE transaction could not\nbe completed because the request timed out.";
        break;
    case SE_ERR_DDEFAIL:
        strReason = "The DDE transaction failed.";
        break;
    case SE_ERR_DDEBUSY:
        strReason = "The DDE transaction could not\nbe completed because other DDE transactions\n"
                    "were being processed.";
        break;
    case SE_ERR_NOASSOC:
        strReason = "There is no application associated\nwith the given filename extension.";
        break;
    case SE_ERR_DLLNOTFOUND:
        strReason = "The specified dynamic-link library was not found.";
        break;
    default:
        // Unlisted codes show their number.
        strReason.Format("Unknown Error (%d) occurred.", (int)nCode);
        break;
    }
    return CString("Can't open link:\n\n") + strReason;
}

void CHyperLink::ShowOpenError(INT_PTR nCode)
{
    AfxMessageBox(OpenErrorText(nCode), MB_ICONEXCLAMATION | MB_OK);
}
