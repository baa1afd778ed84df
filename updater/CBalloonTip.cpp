/*
 * Shows a balloon popup with a tail pointing at an anchor, a bold title, an optional icon and
 * close button, and word-wrapped content. Create stores texts and options, registers a window
 * class, creates the popup and calls PositionWindow. That method measures the content, picks a
 * tail corner from the anchor's quadrant, moves the window and gives it a
 * rounded-body-plus-triangle region. Border and tail band form the non-client area, and the header
 * and content fill the client area. Closing comes from a timer, the close button, clicks or
 * per-thread hooks shared by the thread's balloons; HideBalloon destroys the window, and with
 * DELETE_ON_CLOSE the object deletes itself.
 */
#include "CBalloonTip.h"

#include "AfxCompilerWorkarounds.h"

#include <shellapi.h>

#include <algorithm>
#include <vector>

namespace
{
const int kBorder = 8;  // body edge to client area, on every side
const int kTail = 20;   // height of the tail band
const int kGap = 8;     // between header parts, and header to content
const int kCorner = 24; // corner ellipse of the body
const char kShadowClass[] = "BalloonHelpClassDS";
const char kPlainClass[] = "BalloonHelpClass";

// The balloons of this thread that want each kind of hook; one hook of a
// kind per thread serves them all.
struct HookUsers
{
    // Installed while balloons is non-empty and NULL otherwise.
    HHOOK hHook = NULL;
    std::vector<CBalloonTip*> balloons;
};
// These tag types only keep the three thread-local HookUsers instances apart.
struct MouseTag;
struct KeyboardTag;
struct CallWndRetTag;

HookUsers& MouseUsers()
{
    return AfxThreadLocal<HookUsers, MouseTag>();
}
HookUsers& KeyboardUsers()
{
    return AfxThreadLocal<HookUsers, KeyboardTag>();
}
HookUsers& CallWndRetUsers()
{
    return AfxThreadLocal<HookUsers, CallWndRetTag>();
}

// Adds or removes the balloon without creating duplicates, then installs the thread hook with the
// first user and removes it with the last. That keeps at most one hook of each kind per thread.
void Use(HookUsers& users, CBalloonTip* pBalloon, BOOL bOn, int idHook, HOOKPROC pfnHook)
{
    auto found = std::find(users.balloons.begin(), users.balloons.end(), pBalloon);
    if (bOn && found == users.balloons.end())
        users.balloons.push_back(pBalloon);
    else if (!bOn && found != users.balloons.end())
        users.balloons.erase(found);

    if (!users.balloons.empty() && users.hHook == NULL)
        users.hHook = SetWindowsHookExA(idHook, pfnHook, NULL, GetCurrentThreadId());
    else if (users.balloons.empty() && users.hHook != NULL)
    {
        UnhookWindowsHookEx(users.hHook);
        users.hHook = NULL;
    }
}

// Mixes one colour channel. The light shade is a third of the background plus 170; the dark shade
// is a third of the text plus two thirds of the background, both capped at 255. For text 0 and
// background 255, light is 255 and dark is 170.
BYTE Shade(BYTE text, BYTE back, bool light)
{
    return light ? (BYTE)std::min(255, back / 3 + 170) : (BYTE)std::min(255, text / 3 + 2 * (back / 3));
}

COLORREF ShadeOf(COLORREF crText, COLORREF crBack, bool light)
{
    return RGB(Shade(GetRValue(crText), GetRValue(crBack), light), Shade(GetGValue(crText), GetGValue(crBack), light),
               Shade(GetBValue(crText), GetBValue(crBack), light));
}
} // namespace

BEGIN_MESSAGE_MAP(CBalloonTip, CWnd)
ON_WM_NCPAINT()
ON_WM_NCCALCSIZE()
ON_WM_NCHITTEST()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_TIMER()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_MESSAGE(WM_PRINT, &CBalloonTip::OnPrint)
ON_MESSAGE(WM_PRINTCLIENT, &CBalloonTip::OnPrintClient)
END_MESSAGE_MAP()

CBalloonTip::CBalloonTip()
    : m_unOptions(0)
    , m_unTimeout(0)
    , m_unTimerClose(0)
    , m_ptAnchor(0, 0)
    , m_pWndAnchor(NULL)
    , m_hImageList(NULL)
    , m_crBackground(GetSysColor(COLOR_INFOBK))
    , m_crForeground(GetSysColor(COLOR_INFOTEXT))
    , m_rectMonitor(0, 0, 0, 0)
    , m_ptMouseOrigin(0, 0)
    , m_nHoverTolerance(3)
    , m_closeState(CLOSE_FLAT)
    , m_bCloseCaptured(FALSE)
    , m_bMouseCaptured(FALSE)
    , m_ptTip(0, 0)
    , m_bMouseHook(FALSE)
    , m_bKeyboardHook(FALSE)
    , m_bCallWndRetHook(FALSE)
{
    // A system hover width of at least 1 replaces the default tolerance of 3 pixels used by
    // CLOSE_ON_MOUSE_MOVE.
    UINT nHover = 0;
    if (SystemParametersInfoA(SPI_GETMOUSEHOVERWIDTH, 0, &nHover, 0) && nHover >= 1)
        m_nHoverTolerance = (int)nHover;
    // AnimateWindow is looked up at run time; a NULL result makes the balloon show and hide
    // without fading.
    m_pfnAnimateWindow = reinterpret_cast<AnimateWindowFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("user32.dll"), "AnimateWindow")));
}

// Leaving all three hook lists here as well as in OnDestroy keeps no pointer to a deleted balloon
// in them.
CBalloonTip::~CBalloonTip()
{
    SetMouseHook(FALSE);
    SetKeyboardHook(FALSE);
    SetCallWndRetHook(FALSE);
    if (m_hImageList != NULL)
        ImageList_Destroy(m_hImageList);
}

// The balloon is heap-allocated with DELETE_ON_CLOSE and frees itself once its window is
// destroyed; if Create fails, it is deleted here instead.
void CBalloonTip::LaunchBalloon(LPCSTR pszTitle, LPCSTR pszContent, const CPoint& ptAnchor, LPCSTR pszIcon,
                                unsigned int unOptions, CWnd* pParentWnd, LPCSTR pszUrl, unsigned int unTimeout)
{
    CBalloonTip* pBalloon = new CBalloonTip;
    if (pszIcon != NULL)
    {
        // The icon size is the larger of the small-icon and caption-button sizes.
        int cx = std::max(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CXSIZE));
        int cy = std::max(GetSystemMetrics(SM_CYSMICON), GetSystemMetrics(SM_CYSIZE));
        // An LR_SHARED icon is managed by the system, so the handle is not destroyed here;
        // SetIconScaled draws it into its own image list.
        HICON hIcon = (HICON)LoadImageA(NULL, pszIcon, IMAGE_ICON, cx, cy, LR_SHARED);
        if (hIcon != NULL)
            pBalloon->SetIconScaled(hIcon, cx, cy);
    }
    if (!pBalloon->Create(pszTitle, pszContent, ptAnchor, unOptions | DELETE_ON_CLOSE, pParentWnd, pszUrl, unTimeout,
                          NULL))
        delete pBalloon;
}

LPCSTR CBalloonTip::RegisterBalloonClass(BOOL bShadow)
{
    // Registration is tried once per class per process, and a failure is remembered rather than
    // retried.
    static BOOL s_bTried[2] = {FALSE, FALSE};
    static BOOL s_bRegistered[2] = {FALSE, FALSE};
    int i = bShadow ? 1 : 0;
    if (!s_bTried[i])
    {
        s_bTried[i] = TRUE;
        WNDCLASSA wc = {};
        // CS_DROPSHADOW marks the shadowed variant; CS_SAVEBITS lets the system restore what the
        // popup covered.
        wc.style = CS_SAVEBITS | CS_DBLCLKS | (bShadow ? CS_DROPSHADOW : 0);
        wc.lpfnWndProc = CWnd::AfxWndProc;
        wc.hInstance = AfxGetInstanceHandle();
        wc.hCursor = ::LoadCursorA(NULL, (LPCSTR)IDC_ARROW);
        wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
        wc.lpszClassName = bShadow ? kShadowClass : kPlainClass;
        s_bRegistered[i] = AfxRegisterClass(&wc);
    }
    if (!s_bRegistered[i])
        return NULL;
    return bShadow ? kShadowClass : kPlainClass;
}

// Returns FALSE without a window when there is no owner, when fonts cannot be made or when no
// class registers.
BOOL CBalloonTip::Create(LPCSTR pszTitle, LPCSTR pszContent, const CPoint& ptAnchor, unsigned int unOptions,
                         CWnd* pParentWnd, LPCSTR pszUrl, unsigned int unTimeout, HICON hIcon)
{
    m_strContent = pszContent;
    // The window does not exist yet, so this only stores the anchor and, for an anchor window,
    // joins the WM_MOVE hook.
    SetAnchorPoint(ptAnchor, pParentWnd);
    m_unOptions = unOptions;
    m_strUrl = pszUrl;
    m_unTimeout = unTimeout;
    if (hIcon != NULL)
        SetIcon(hIcon);

    // The popup is owned by the top-level ancestor of the parent, or else of the main window; with
    // neither, Create fails.
    CWnd* pOwner = pParentWnd != NULL ? pParentWnd : AfxGetMainWnd();
    HWND hOwner = pOwner != NULL ? ::GetAncestor(pOwner->GetSafeHwnd(), GA_ROOT) : NULL;
    if (hOwner == NULL)
        return FALSE;

    // Fonts are made once per object: the default GUI font for content, and the same font in bold
    // for the title.
    if (m_fontContent.m_hObject == NULL)
    {
        LOGFONTA font;
        if (!::GetObjectA(::GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font) ||
            !m_fontContent.CreateFontIndirect(&font))
            return FALSE;
        font.lfWeight = FW_BOLD;
        if (!m_fontTitle.CreateFontIndirect(&font))
            return FALSE;
    }

    LPCSTR pszClass = NULL;
    // Falls back to the plain class when the shadow class cannot be registered.
    if (!(m_unOptions & NO_DROP_SHADOW))
        pszClass = RegisterBalloonClass(TRUE);
    if (pszClass == NULL)
        pszClass = RegisterBalloonClass(FALSE);
    if (pszClass == NULL)
        return FALSE;

    BOOL bAnimation = FALSE, bFade = FALSE;
    SystemParametersInfoA(SPI_GETTOOLTIPANIMATION, 0, &bAnimation, 0);
    SystemParametersInfoA(SPI_GETTOOLTIPFADE, 0, &bFade, 0);
    // Fading needs both tooltip animation settings on and AnimateWindow present; otherwise
    // DISABLE_FADE is set.
    if (!bAnimation || !bFade || m_pfnAnimateWindow == NULL)
        m_unOptions |= DISABLE_FADE;

    DWORD dwExStyle = WS_EX_TOOLWINDOW | ((m_unOptions & TOPMOST) ? WS_EX_TOPMOST : 0);
    // Created at 10x10 at the origin; PositionWindow then sets the real size and place.
    if (!CreateEx(dwExStyle, pszClass, pszTitle, WS_POPUP, 0, 0, 10, 10, hOwner, NULL))
        return FALSE;
    PositionWindow();

    // The cursor position at creation becomes the origin against which the hover tolerance is
    // measured.
    if (m_unOptions & (CLOSE_ON_ANYTHING))
    {
        GetCursorPos(&m_ptMouseOrigin);
        SetMouseHook(TRUE);
    }
    // Button-up options also take the mouse capture, but only when no window holds it already.
    if ((m_unOptions & (CLOSE_ON_LBUTTON_UP | CLOSE_ON_MBUTTON_UP | CLOSE_ON_RBUTTON_UP)) && ::GetCapture() == NULL)
    {
        SetCapture();
        m_bMouseCaptured = TRUE;
    }
    if (m_unOptions & CLOSE_ON_KEYPRESS)
        SetKeyboardHook(TRUE);

    ShowBalloon();
    return TRUE;
}

void CBalloonTip::SetIcon(HICON hIcon)
{
    if (m_hImageList != NULL)
        ImageList_Destroy(m_hImageList);
    m_hImageList = NULL;
    ICONINFO info;
    if (hIcon != NULL && GetIconInfo(hIcon, &info))
    {
        BITMAP bm = {};
        ::GetObjectA(info.hbmColor != NULL ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
        // An icon without a colour bitmap stacks its two masks in one bitmap of double height, so
        // the icon is half that tall.
        int cy = info.hbmColor != NULL ? bm.bmHeight : bm.bmHeight / 2;
        m_hImageList = ImageList_Create(bm.bmWidth, cy, ILC_COLOR24 | ILC_MASK, 1, 1);
        // ImageList_Add copies the bitmaps, so both are deleted right after.
        if (m_hImageList != NULL)
            ImageList_Add(m_hImageList, info.hbmColor, info.hbmMask);
        if (info.hbmColor != NULL)
            ::DeleteObject(info.hbmColor);
        if (info.hbmMask != NULL)
            ::DeleteObject(info.hbmMask);
    }
    if (m_hWnd != NULL)
        PositionWindow();
}

// Draws the icon over the balloon background at its own size, halftone-stretches it to cx by cy,
// and adds it with the background colour as the mask key. Scaled edges thus blend into the
// balloon; a 32x32 icon asked for at 16x16 becomes a 16x16 entry.
void CBalloonTip::SetIconScaled(HICON hIcon, int cx, int cy)
{
    if (m_hImageList != NULL)
        ImageList_Destroy(m_hImageList);
    m_hImageList = NULL;

    ICONINFO info;
    if (hIcon != NULL && GetIconInfo(hIcon, &info))
    {
        BITMAP bm = {};
        ::GetObjectA(info.hbmColor != NULL ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
        int nWidth = bm.bmWidth, nHeight = info.hbmColor != NULL ? bm.bmHeight : bm.bmHeight / 2;
        if (info.hbmColor != NULL)
            ::DeleteObject(info.hbmColor);
        if (info.hbmMask != NULL)
            ::DeleteObject(info.hbmMask);

        HDC hScreen = ::GetDC(NULL);
        HDC hSource = ::CreateCompatibleDC(hScreen);
        HDC hTarget = ::CreateCompatibleDC(hScreen);
        HBITMAP hSourceBitmap = ::CreateCompatibleBitmap(hScreen, nWidth, nHeight);
        HBITMAP hTargetBitmap = ::CreateCompatibleBitmap(hScreen, cx, cy);
        HGDIOBJ hOldSource = ::SelectObject(hSource, hSourceBitmap);
        HGDIOBJ hOldTarget = ::SelectObject(hTarget, hTargetBitmap);

        RECT all = {0, 0, nWidth, nHeight};
        HBRUSH hBack = ::CreateSolidBrush(m_crBackground);
        ::FillRect(hSource, &all, hBack);
        ::DeleteObject(hBack);
        ::DrawIconEx(hSource, 0, 0, hIcon, nWidth, nHeight, 0, NULL, DI_NORMAL);
        ::SetStretchBltMode(hTarget, HALFTONE);
        ::SetBrushOrgEx(hTarget, 0, 0, NULL);
        ::StretchBlt(hTarget, 0, 0, cx, cy, hSource, 0, 0, nWidth, nHeight, SRCCOPY);

        ::SelectObject(hSource, hOldSource);
        ::SelectObject(hTarget, hOldTarget);
        m_hImageList = ImageList_Create(cx, cy, ILC_COLOR24 | ILC_MASK, 1, 1);
        if (m_hImageList != NULL)
            ImageList_AddMasked(m_hImageList, hTargetBitmap, m_crBackground);
        ::DeleteObject(hSourceBitmap);
        ::DeleteObject(hTargetBitmap);
        ::DeleteDC(hSource);
        ::DeleteDC(hTarget);
        ::ReleaseDC(NULL, hScreen);
    }
    if (m_hWnd != NULL)
        PositionWindow();
}

void CBalloonTip::SetAnchorPoint(CPoint ptAnchor, CWnd* pWndAnchor)
{
    m_ptAnchor = ptAnchor;
    m_pWndAnchor = pWndAnchor;
    // The WM_MOVE hook is needed only while the anchor is relative to a window.
    SetCallWndRetHook(pWndAnchor != NULL);
    if (m_hWnd != NULL)
        PositionWindow();
}

void CBalloonTip::SetTimeout(unsigned int unTimeout)
{
    m_unTimeout = unTimeout;
    if (m_hWnd == NULL)
        return;
    // A non-zero timeout restarts the close timer under the same ID; 0 cancels it, and the balloon
    // then stays until closed another way.
    if (unTimeout > 0)
        m_unTimerClose = SetTimer(TIMEOUT_TIMER_ID, unTimeout);
    else if (m_unTimerClose != 0)
    {
        KillTimer(m_unTimerClose);
        m_unTimerClose = 0;
    }
}

CPoint CBalloonTip::GetAnchorPoint()
{
    CPoint pt = m_ptAnchor;
    // With an anchor window the stored point is in that window's client coordinates; the result is
    // always in screen coordinates.
    if (m_pWndAnchor != NULL && m_pWndAnchor->GetSafeHwnd() != NULL)
        m_pWndAnchor->ClientToScreen(&pt);
    return pt;
}

CRect CBalloonTip::GetMonitorRect()
{
    // The work area is cached. PositionWindow clears the cache, so each layout uses the monitor
    // nearest the current anchor, falling back to the primary work area.
    if (m_rectMonitor.IsRectEmpty())
    {
        MONITORINFO info = {};
        info.cbSize = sizeof info;
        HMONITOR hMonitor = MonitorFromPoint(GetAnchorPoint(), MONITOR_DEFAULTTONEAREST);
        if (hMonitor != NULL && GetMonitorInfoA(hMonitor, &info))
            m_rectMonitor = info.rcWork;
        else
            SystemParametersInfoA(SPI_GETWORKAREA, 0, &m_rectMonitor, 0);
    }
    return m_rectMonitor;
}

// Quadrant 0 is the upper right of the work area's centre, 1 the upper left, 2 the lower right and
// 3 the lower left. Quadrants 0 and 1 put the tail above the body; 2 and 3 put it below.
int CBalloonTip::GetTailQuadrant()
{
    CPoint ptAnchor = GetAnchorPoint();
    CRect rectMonitor = GetMonitorRect();
    CPoint ptCentre = rectMonitor.CenterPoint();
    bool bRight = ptAnchor.x >= ptCentre.x;
    bool bLower = ptAnchor.y >= ptCentre.y;
    if (!bLower)
        return bRight ? 0 : 1;
    return bRight ? 2 : 3;
}

// Measures the header, and with bDraw also paints it: icon at the left, close button at the right,
// title centred between them, with kGap between parts. A 16x16 icon, an 18-pixel button and a
// 100-pixel title give 18+16+8+8+100 = 150 wide.
CSize CBalloonTip::CalcHeaderSize(CDC* pDC, BOOL bDraw)
{
    HDC hDC = pDC->GetSafeHdc();
    CSize size(0, 0);
    CRect rectText(0, 0, 0, 0);
    if (bDraw)
        GetClientRect(&rectText);

    if (m_hImageList != NULL)
    {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(m_hImageList, &cx, &cy);
        size = CSize(cx, cy);
        if (bDraw)
        {
            RECT rectIcon = {0, 0, cx, cy};
            HBRUSH hBack = ::CreateSolidBrush(m_crBackground);
            ::FillRect(hDC, &rectIcon, hBack);
            ::DeleteObject(hBack);
            ImageList_Draw(m_hImageList, 0, hDC, 0, 0, ILD_TRANSPARENT);
            rectText.left = cx + kGap;
        }
    }
    if (m_unOptions & SHOW_CLOSE_BUTTON)
    {
        int cxButton = GetSystemMetrics(SM_CXSIZE), cyButton = GetSystemMetrics(SM_CYSIZE);
        size.cx = cxButton + (size.cx > 0 ? size.cx + kGap : 0);
        size.cy = std::max<LONG>(size.cy, cyButton);
        if (bDraw)
        {
            CRect rectButton = CloseButtonRect();
            DrawCloseButton(pDC, rectButton);
            rectText.right = rectButton.left - kGap;
        }
    }
    CString strTitle;
    // Before the window exists there is no title, so measuring then counts only icon and button.
    if (m_hWnd != NULL)
        GetWindowText(strTitle);
    if (!strTitle.IsEmpty())
    {
        HGDIOBJ hOldFont = ::SelectObject(hDC, m_fontTitle.m_hObject);
        RECT rectTitle = {0, 0, 0, 0};
        ::DrawTextA(hDC, strTitle, strTitle.GetLength(), &rectTitle,
                    DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX);
        size.cy = std::max<LONG>(size.cy, rectTitle.bottom - rectTitle.top);
        size.cx += (size.cx > 0 ? kGap : 0) + (rectTitle.right - rectTitle.left);
        if (bDraw)
        {
            ::SetBkMode(hDC, TRANSPARENT);
            ::SetTextColor(hDC, m_crForeground);
            ::DrawTextA(hDC, strTitle, strTitle.GetLength(), &rectText,
                        DT_CENTER | DT_TOP | DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX);
        }
        ::SelectObject(hDC, hOldFont);
    }
    return size;
}

CSize CBalloonTip::CalcContentSize(CDC* pDC, int nTop, BOOL bDraw)
{
    if (m_strContent.IsEmpty())
        return CSize(0, 0);
    HDC hDC = pDC->GetSafeHdc();
    CRect rectMonitor = GetMonitorRect();
    // Content wraps at half the work-area width, and DT_CALCRECT then fits the rectangle to the
    // wrapped text; on a 1920-wide work area, lines break at 960 pixels.
    RECT rectContent = {0, nTop, rectMonitor.Width() / 2, nTop};
    HGDIOBJ hOldFont = ::SelectObject(hDC, m_fontContent.m_hObject);
    const UINT nFormat = DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX;
    ::DrawTextA(hDC, m_strContent, m_strContent.GetLength(), &rectContent, nFormat | DT_CALCRECT);
    if (bDraw)
    {
        ::SetBkMode(hDC, TRANSPARENT);
        ::SetTextColor(hDC, m_crForeground);
        ::DrawTextA(hDC, m_strContent, m_strContent.GetLength(), &rectContent, nFormat);
    }
    ::SelectObject(hDC, hOldFont);
    return CSize(rectContent.right - rectContent.left, rectContent.bottom - rectContent.top);
}

CSize CBalloonTip::CalcClientSize()
{
    CDC* pDC = GetWindowDC();
    CSize header = CalcHeaderSize(pDC);
    CSize content = CalcContentSize(pDC, 0);
    ReleaseDC(pDC);
    // kGap is counted even when there is no content.
    return CSize(std::max(header.cx, content.cx), header.cy + content.cy + kGap);
}

CSize CBalloonTip::CalcWindowSize()
{
    CSize size = CalcClientSize();
    // Adds kBorder on every side plus the tail band, matching the client inset made by
    // OnNcCalcSize.
    return CSize(size.cx + 2 * kBorder, size.cy + 2 * kBorder + kTail);
}

void CBalloonTip::DrawClientArea(CDC* pDC)
{
    CSize header = CalcHeaderSize(pDC, TRUE);
    // Content starts kGap below the header height, mirroring the gap counted in CalcClientSize.
    CalcContentSize(pDC, header.cy + kGap, TRUE);
}

void CBalloonTip::PositionWindow()
{
    CSize size = CalcWindowSize();
    int W = size.cx, H = size.cy;
    // Cleared so that the quadrant and the shifts below use the monitor of the current anchor.
    m_rectMonitor.SetRectEmpty();
    int nQuadrant = GetTailQuadrant();
    // The tail sits near a quarter of the width for left tails and three quarters for right tails.
    // For W=200, d=45, so a right tail runs from x 135 to 155 with its tip at 155, and a left tail
    // runs from 65 to a tip at 45.
    int d = (W - kTail) / 4;

    POINT tail[3];
    int nBodyTop, nBodyBottom;
    // Upper quadrants put the tip at y 1 with the base on the body's top edge; lower ones put the
    // tip at H-2 with the base on the bottom edge.
    switch (nQuadrant)
    {
    case 0:
        nBodyTop = kTail, nBodyBottom = H;
        tail[0] = {3 * d, kTail + 1}, tail[1] = {3 * d + kTail, 1}, tail[2] = {3 * d + kTail, kTail + 1};
        break;
    case 1:
        nBodyTop = kTail, nBodyBottom = H;
        tail[0] = {d + kTail, kTail + 1}, tail[1] = {d, 1}, tail[2] = {d, kTail + 1};
        break;
    case 2:
        nBodyTop = 0, nBodyBottom = H - kTail;
        tail[0] = {3 * d, H - kTail - 2}, tail[1] = {3 * d + kTail, H - 2}, tail[2] = {3 * d + kTail, H - kTail - 2};
        break;
    default:
        nBodyTop = 0, nBodyBottom = H - kTail;
        tail[0] = {d + kTail, H - kTail - 2}, tail[1] = {d, H - 2}, tail[2] = {d, H - kTail - 2};
        break;
    }
    // Keeps the tail within the border columns so it never sticks out sideways.
    for (POINT& pt : tail)
        pt.x = std::min(std::max<LONG>(pt.x, kBorder), W - kBorder);

    CPoint ptAnchor = GetAnchorPoint();
    CRect rectMonitor = GetMonitorRect();
    // The origin is chosen so that the tip, tail[1], lands on the anchor.
    CPoint ptOrigin(ptAnchor.x - tail[1].x, ptAnchor.y - tail[1].y);
    int nShiftX = 0, nShiftY = 0;
    // The horizontal shift keeps the whole window inside the work area.
    if (ptOrigin.x < rectMonitor.left)
        nShiftX = rectMonitor.left - ptOrigin.x;
    else if (ptOrigin.x + W >= rectMonitor.right)
        nShiftX = rectMonitor.right - (ptOrigin.x + W);
    // The body stays in the work area; the tail band may leave it.
    if (ptOrigin.y + kTail < rectMonitor.top)
        nShiftY = rectMonitor.top - (ptOrigin.y + kTail);
    else if (ptOrigin.y + H - kTail >= rectMonitor.bottom)
        nShiftY = rectMonitor.bottom - (ptOrigin.y + H - kTail);
    ptOrigin.Offset(nShiftX, nShiftY);
    // The tip still points at the anchor.
    tail[1].x -= nShiftX;
    m_ptTip = tail[1];

    MoveWindow(ptOrigin.x, ptOrigin.y, W, H, TRUE);

    CRgn rgnTail, rgnBody, rgnComplete;
    // The region is the triangle joined with the rounded body; it is reapplied, with a full
    // redraw, only when it differs from the last one.
    rgnTail.CreatePolygonRgn(tail, 3, ALTERNATE);
    rgnBody.CreateRoundRectRgn(0, nBodyTop, W, nBodyBottom, kCorner, kCorner);
    rgnComplete.CreateRectRgn(0, 0, 1, 1);
    rgnComplete.CombineRgn(&rgnTail, &rgnBody, RGN_OR);
    if (m_rgnComplete.m_hObject == NULL || !m_rgnComplete.EqualRgn(&rgnComplete))
    {
        if (m_rgnComplete.m_hObject == NULL)
            m_rgnComplete.CreateRectRgn(0, 0, 1, 1);
        // m_rgnComplete keeps its own copy for DrawNonClientArea to frame.
        m_rgnComplete.CopyRgn(&rgnComplete);
        // The window takes the region it is given.
        HRGN hApplied = ::CreateRectRgn(0, 0, 1, 1);
        ::CombineRgn(hApplied, (HRGN)rgnComplete.m_hObject, NULL, RGN_COPY);
        SetWindowRgn(hApplied, FALSE);
        RedrawWindow(NULL, NULL, RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_ERASE | RDW_UPDATENOW);
    }
}

void CBalloonTip::ShowBalloon()
{
    // Fades in over 200 ms unless NO_FADE_IN is set or AnimateWindow is missing. The close timer
    // starts here, except under DELAY_CLOSE, where it waits for the first hide request.
    if (!(m_unOptions & NO_FADE_IN) && m_pfnAnimateWindow != NULL)
        m_pfnAnimateWindow(m_hWnd, 200, AW_BLEND);
    else
        ShowWindow(SW_SHOWNOACTIVATE);
    if (!(m_unOptions & DELAY_CLOSE))
        SetTimeout(m_unTimeout);
}

void CBalloonTip::HideBalloon()
{
    // The first hide request only becomes a timed close: DELAY_CLOSE and the CLOSE_ON_ANYTHING
    // options are cleared and the timeout starts.
    if (m_unOptions & DELAY_CLOSE)
    {
        m_unOptions &= ~(DELAY_CLOSE | CLOSE_ON_ANYTHING);
        SetTimeout(m_unTimeout);
        return;
    }
    if (!(m_unOptions & NO_FADE_OUT) && m_pfnAnimateWindow != NULL)
        m_pfnAnimateWindow(m_hWnd, 200, AW_BLEND | AW_HIDE);
    else
        ShowWindow(SW_HIDE);
    // Capture taken for button-up closing or for the close button is given back before
    // destruction.
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    // DestroyWindow runs OnDestroy and PostNcDestroy, which may delete the object, so no member
    // may be touched after this call.
    DestroyWindow();
}

CRect CBalloonTip::CloseButtonRect() const
{
    CRect rectClient;
    GetClientRect(&rectClient);
    // The top-right square of the client area, one caption button in size, matching what
    // CalcHeaderSize reserves.
    return CRect(rectClient.right - GetSystemMetrics(SM_CXSIZE), 0, rectClient.right, GetSystemMetrics(SM_CYSIZE));
}

void CBalloonTip::DrawCloseButton(CDC* pDC, const CRect& rect) const
{
    RECT rectButton = rect;
    UINT nState = DFCS_CAPTIONCLOSE | DFCS_FLAT;
    if (m_closeState == CLOSE_PRESSED)
        nState |= DFCS_PUSHED;
    else if (m_closeState == CLOSE_HOT)
        nState |= DFCS_HOT;
    ::DrawFrameControl(pDC->GetSafeHdc(), &rectButton, DFC_CAPTION, nState);
}

// Fills the window outside the client rectangle with the background, then frames the balloon
// region in the text colour. Coordinates are first made window-relative.
void CBalloonTip::DrawNonClientArea(CDC* pDC)
{
    HDC hDC = pDC->GetSafeHdc();
    CRect rectWindow, rectClient;
    GetWindowRect(&rectWindow);
    GetClientRect(&rectClient);
    ClientToScreen(&rectClient);
    rectClient.OffsetRect(-rectWindow.left, -rectWindow.top);
    rectWindow.OffsetRect(-rectWindow.left, -rectWindow.top);

    int nSaved = ::SaveDC(hDC);
    ::ExcludeClipRect(hDC, rectClient.left, rectClient.top, rectClient.right, rectClient.bottom);
    HBRUSH hBack = ::CreateSolidBrush(m_crBackground);
    RECT all = rectWindow;
    ::FillRect(hDC, &all, hBack);
    ::DeleteObject(hBack);

    HRGN hRegion = (HRGN)m_rgnComplete.m_hObject;
    if (hRegion != NULL)
    {
        // A 2-pixel light frame offset down-right and a dark one offset up-left give the shaded
        // edge; the offsets sum to zero, so m_rgnComplete ends where it started.
        if (m_unOptions & SHADED_BORDER)
        {
            HBRUSH hLight = ::CreateSolidBrush(ShadeOf(m_crForeground, m_crBackground, true));
            HBRUSH hDark = ::CreateSolidBrush(ShadeOf(m_crForeground, m_crBackground, false));
            ::OffsetRgn(hRegion, 1, 1);
            ::FrameRgn(hDC, hRegion, hLight, 2, 2);
            ::OffsetRgn(hRegion, -2, -2);
            ::FrameRgn(hDC, hRegion, hDark, 2, 2);
            ::OffsetRgn(hRegion, 1, 1);
            ::DeleteObject(hLight);
            ::DeleteObject(hDark);
        }
        HBRUSH hFrame = ::CreateSolidBrush(m_crForeground);
        ::FrameRgn(hDC, hRegion, hFrame, 1, 1);
        ::DeleteObject(hFrame);
    }
    ::RestoreDC(hDC, nSaved);
}

void CBalloonTip::OnNcPaint()
{
    CDC* pDC = GetWindowDC();
    DrawNonClientArea(pDC);
    ReleaseDC(pDC);
}

void CBalloonTip::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS* lpncsp)
{
    RECT& rect = lpncsp->rgrc[0];
    int nQuadrant = GetTailQuadrant();
    rect.left += kBorder;
    rect.right -= kBorder;
    // The tail band goes above the client area for quadrants 0 and 1 and below it for 2 and 3, as
    // in PositionWindow. The clamps keep the rectangle from going negative in tiny windows.
    rect.top += kBorder + (nQuadrant < 2 ? kTail : 0);
    rect.bottom -= kBorder + (nQuadrant >= 2 ? kTail : 0);
    if (rect.right < rect.left)
        rect.right = rect.left;
    if (rect.bottom < rect.top)
        rect.bottom = rect.top;
}

LRESULT CBalloonTip::OnNcHitTest(CPoint)
{
    // Border and tail count as client area, so every click reaches the client handlers.
    return HTCLIENT;
}

BOOL CBalloonTip::OnEraseBkgnd(CDC* pDC)
{
    CRect rectClient;
    GetClientRect(&rectClient);
    HBRUSH hBack = ::CreateSolidBrush(m_crBackground);
    ::FillRect(pDC->GetSafeHdc(), &rectClient, hBack);
    ::DeleteObject(hBack);
    // TRUE reports the background as already erased.
    return TRUE;
}

void CBalloonTip::OnPaint()
{
    PAINTSTRUCT ps;
    CDC* pDC = BeginPaint(&ps);
    DrawClientArea(pDC);
    EndPaint(&ps);
}

LRESULT CBalloonTip::OnPrint(WPARAM wParam, LPARAM lParam)
{
    // Draws the custom frame for WM_PRINT, which window capture such as AnimateWindow's sends,
    // before default processing.
    if (lParam & PRF_NONCLIENT)
        DrawNonClientArea(CDC::FromHandle((HDC)wParam));
    return Default();
}

LRESULT CBalloonTip::OnPrintClient(WPARAM wParam, LPARAM lParam)
{
    CDC* pDC = CDC::FromHandle((HDC)wParam);
    if (lParam & PRF_ERASEBKGND)
        OnEraseBkgnd(pDC);
    if (lParam & PRF_CLIENT)
        DrawClientArea(pDC);
    return 0;
}

void CBalloonTip::OnTimer(UINT_PTR nIDEvent)
{
    // Other timer IDs go to the base class.
    if (nIDEvent != TIMEOUT_TIMER_ID)
    {
        CWnd::OnTimer(nIDEvent);
        return;
    }
    // The timer is killed first so it fires once only.
    KillTimer(TIMEOUT_TIMER_ID);
    m_unTimerClose = 0;
    HideBalloon();
}

void CBalloonTip::OnLButtonDown(UINT nFlags, CPoint point)
{
    // The press captures the mouse so the release is seen even outside the button, and the button
    // is drawn pushed at once.
    if ((m_unOptions & SHOW_CLOSE_BUTTON) && CloseButtonRect().PtInRect(point))
    {
        m_closeState = CLOSE_PRESSED;
        m_bCloseCaptured = TRUE;
        SetCapture();
        CDC* pDC = GetDC();
        DrawCloseButton(pDC, CloseButtonRect());
        ReleaseDC(pDC);
        return;
    }
    CWnd::OnLButtonDown(nFlags, point);
}

void CBalloonTip::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_unOptions & SHOW_CLOSE_BUTTON)
    {
        BOOL bInside = CloseButtonRect().PtInRect(point);
        // Inside the button while captured means pressed, inside otherwise means hot, and outside
        // means flat; redrawing happens only when the state changes.
        CloseState state = !bInside ? CLOSE_FLAT : (m_bCloseCaptured ? CLOSE_PRESSED : CLOSE_HOT);
        if (state != m_closeState)
        {
            m_closeState = state;
            CDC* pDC = GetDC();
            DrawCloseButton(pDC, CloseButtonRect());
            ReleaseDC(pDC);
        }
    }
    CWnd::OnMouseMove(nFlags, point);
}

void CBalloonTip::OnLButtonUp(UINT nFlags, CPoint point)
{
    // The balloon closes only if the release is still inside the close button; otherwise the
    // button goes back to flat.
    if (m_bCloseCaptured)
    {
        m_bCloseCaptured = FALSE;
        if (::GetCapture() == m_hWnd)
            ::ReleaseCapture();
        BOOL bInside = CloseButtonRect().PtInRect(point);
        m_closeState = bInside ? CLOSE_HOT : CLOSE_FLAT;
        if (bInside)
        {
            HideBalloon();
            return;
        }
        CDC* pDC = GetDC();
        DrawCloseButton(pDC, CloseButtonRect());
        ReleaseDC(pDC);
        return;
    }
    CRect rectClient;
    GetClientRect(&rectClient);
    // With a URL, a release anywhere in the client area opens it through the shell and closes the
    // balloon.
    if (!m_strUrl.IsEmpty() && rectClient.PtInRect(point))
    {
        ::ShellExecuteA(NULL, "open", m_strUrl, NULL, NULL, SW_SHOWNORMAL);
        HideBalloon();
        return;
    }
    CWnd::OnLButtonUp(nFlags, point);
}

void CBalloonTip::OnClose()
{
    // WM_CLOSE, as posted by the hooks, takes the same hide path as the timer and the close
    // button, DELAY_CLOSE included.
    HideBalloon();
}

void CBalloonTip::OnDestroy()
{
    SetMouseHook(FALSE);
    SetKeyboardHook(FALSE);
    SetCallWndRetHook(FALSE);
    CWnd::OnDestroy();
}

void CBalloonTip::PostNcDestroy()
{
    // Only DELETE_ON_CLOSE balloons, such as those from LaunchBalloon, free themselves here.
    if (m_unOptions & DELETE_ON_CLOSE)
        delete this;
}

void CBalloonTip::SetMouseHook(BOOL bOn)
{
    m_bMouseHook = bOn;
    Use(MouseUsers(), this, bOn, WH_MOUSE, MouseHookProc);
}

void CBalloonTip::SetKeyboardHook(BOOL bOn)
{
    m_bKeyboardHook = bOn;
    Use(KeyboardUsers(), this, bOn, WH_KEYBOARD, KeyboardHookProc);
}

void CBalloonTip::SetCallWndRetHook(BOOL bOn)
{
    m_bCallWndRetHook = bOn;
    Use(CallWndRetUsers(), this, bOn, WH_CALLWNDPROCRET, CallWndRetHookProc);
}

LRESULT CALLBACK CBalloonTip::KeyboardHookProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    // A key going down: bit 31 of lParam is clear.
    if (nCode == HC_ACTION && !(lParam & 0x80000000))
    {
        // Every balloon on the keyboard hook gets a posted WM_CLOSE, so one key press closes them
        // all once the message loop runs.
        for (CBalloonTip* pBalloon : std::vector<CBalloonTip*>(KeyboardUsers().balloons))
            pBalloon->PostMessage(WM_CLOSE);
    }
    // The chain always continues so other hooks still see the key.
    return CallNextHookEx(KeyboardUsers().hHook, nCode, wParam, lParam);
}

// A mouse move closes the balloon only after the cursor leaves the hover tolerance around its
// position at creation: with tolerance 3, moving from (100,100) to (104,100) closes it. Button
// messages close it when the matching CLOSE_ON_ option is set, with client and non-client variants
// counting alike.
void CBalloonTip::OnMouseHook(WPARAM wParam)
{
    unsigned int unBit = 0;
    switch (wParam)
    {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
        if (m_unOptions & CLOSE_ON_MOUSE_MOVE)
        {
            POINT pt;
            GetCursorPos(&pt);
            if (abs(pt.x - m_ptMouseOrigin.x) > m_nHoverTolerance || abs(pt.y - m_ptMouseOrigin.y) > m_nHoverTolerance)
                PostMessage(WM_CLOSE);
        }
        return;
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
        unBit = CLOSE_ON_LBUTTON_DOWN;
        break;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP:
        unBit = CLOSE_ON_LBUTTON_UP;
        break;
    case WM_RBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
        unBit = CLOSE_ON_RBUTTON_DOWN;
        break;
    case WM_RBUTTONUP:
    case WM_NCRBUTTONUP:
        unBit = CLOSE_ON_RBUTTON_UP;
        break;
    case WM_MBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
        unBit = CLOSE_ON_MBUTTON_DOWN;
        break;
    case WM_MBUTTONUP:
    case WM_NCMBUTTONUP:
        unBit = CLOSE_ON_MBUTTON_UP;
        break;
    default:
        return;
    }
    if (m_unOptions & unBit)
        PostMessage(WM_CLOSE);
}

LRESULT CALLBACK CBalloonTip::MouseHookProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == HC_ACTION)
    {
        for (CBalloonTip* pBalloon : std::vector<CBalloonTip*>(MouseUsers().balloons))
            pBalloon->OnMouseHook(wParam);
    }
    return CallNextHookEx(MouseUsers().hHook, nCode, wParam, lParam);
}

LRESULT CALLBACK CBalloonTip::CallWndRetHookProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    const CWPRETSTRUCT* pMessage = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    // Only a WM_MOVE of a balloon's own anchor window triggers a re-layout, so the balloon follows
    // that window.
    if (nCode == HC_ACTION && pMessage->message == WM_MOVE)
    {
        for (CBalloonTip* pBalloon : std::vector<CBalloonTip*>(CallWndRetUsers().balloons))
        {
            if (pBalloon->m_hWnd != NULL && pBalloon->m_pWndAnchor != NULL &&
                pBalloon->m_pWndAnchor->GetSafeHwnd() == pMessage->hwnd)
                pBalloon->PositionWindow();
        }
    }
    return CallNextHookEx(CallWndRetUsers().hHook, nCode, wParam, lParam);
}
