/*
 * Draws the control's window text itself, in blue with its own underlined font, and opens m_strUrl
 * with the shell when the left button is released. PreSubclassWindow builds the font and loads a
 * copy of a cursor from the help program, once each; OnSetCursor shows that copy whenever it was
 * found, and the destructor destroys it.
 */
#include "CLinkStatic.h"

#include "ProductSite.h"

#include <shellapi.h>

BEGIN_MESSAGE_MAP(CLinkStatic, CStatic)
ON_WM_PAINT()
ON_WM_NCHITTEST()
ON_WM_LBUTTONUP()
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CLinkStatic::CLinkStatic()
    : m_strUrl(PRODUCT_UPDATES_URL)
    , m_hLinkCursor(NULL)
{
}

CLinkStatic::~CLinkStatic()
{
    if (m_hLinkCursor != NULL)
        DestroyCursor(m_hLinkCursor);
}

void CLinkStatic::PreSubclassWindow()
{
    CStatic::PreSubclassWindow();
    // The font and the cursor are each created only while absent, so subclassing again keeps the
    // existing ones.
    if (m_font.m_hObject == NULL)
        m_font.CreateFont(15, 0, 0, 0, FW_THIN, FALSE, TRUE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Tahoma");
    if (m_hLinkCursor == NULL)
    {
        // The hand of the help program, as links had before the system had one.
        char szWindows[MAX_PATH] = "";
        GetWindowsDirectoryA(szWindows, sizeof szWindows);
        CString strHelp = CString(szWindows) + "\\winhlp32.exe";
        HMODULE hHelp = LoadLibraryA(strHelp);
        if (hHelp != NULL)
        {
            HCURSOR hCursor = ::LoadCursorA(hHelp, MAKEINTRESOURCEA(106));
            if (hCursor != NULL)
                m_hLinkCursor = (HCURSOR)CopyIcon((HICON)hCursor);
            FreeLibrary(hHelp);
        }
    }
}

void CLinkStatic::OnPaint()
{
    PAINTSTRUCT ps;
    CDC* pDC = BeginPaint(&ps);
    HDC hDC = pDC->GetSafeHdc();
    CString strText;
    GetWindowText(strText);
    ::SetBkMode(hDC, TRANSPARENT);
    ::SetTextColor(hDC, RGB(0, 0, 255));
    // Without a font of its own the DC's current font is used, and nothing is selected back.
    HGDIOBJ hOldFont = m_font.m_hObject != NULL ? ::SelectObject(hDC, m_font.m_hObject) : NULL;
    RECT rect;
    GetClientRect(&rect);
    ::DrawTextA(hDC, strText, strText.GetLength(), &rect, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    if (hOldFont != NULL)
        ::SelectObject(hDC, hOldFont);
    EndPaint(&ps);
}

LRESULT CLinkStatic::OnNcHitTest(CPoint)
{
    // Every point counts as client area, so the control receives mouse and cursor messages, which
    // are needed for the click and the cursor.
    return HTCLIENT;
}

void CLinkStatic::OnLButtonUp(UINT nFlags, CPoint point)
{
    ::ShellExecuteA(NULL, "open", m_strUrl, NULL, NULL, SW_SHOWNORMAL);
    CStatic::OnLButtonUp(nFlags, point);
}

BOOL CLinkStatic::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    if (m_hLinkCursor != NULL)
    {
        ::SetCursor(m_hLinkCursor);
        return TRUE;
    }
    // With no cursor found, the default cursor handling applies.
    return CStatic::OnSetCursor(pWnd, nHitTest, message);
}
