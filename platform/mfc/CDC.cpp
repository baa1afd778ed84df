/*
 * Wraps Win32 device contexts in CDC objects and supplies the window-bound CPaintDC, CClientDC and
 * CWindowDC. A process-wide handle map turns a bare HDC into a CDC that does not own it
 * (FromHandle). An attached CDC deletes its DC in the base destructor. Each borrowing subclass
 * gives its DC back and calls Detach first, so the base destructor finds no handle and skips
 * DeleteDC.
 */
#include "CDC.h"

#include "AfxCompilerWorkarounds.h"
#include "AfxHandleMap.h"
#include "CWnd.h"

namespace
{
void SetDCHandle(CDC* dc, HDC h)
{
    dc->m_hDC = dc->m_hAttribDC = h;
}

bool IsDCAlive(HDC h)
{
    // GetObjectType returns 0 for a handle that no longer names a GDI object; the map uses this to
    // tell a live DC from a stale one.
    return ::GetObjectType(h) != 0;
}

CHandleMap<CDC, HDC>& DCMap()
{
    // Allocated on first use and never deleted, so the map is still usable from destructors that
    // run at static-destruction time.
    static CHandleMap<CDC, HDC>* map = new CHandleMap<CDC, HDC>(SetDCHandle, IsDCAlive);
    return *map;
}
} // namespace

CDC::~CDC()
{
    // The DC is deleted only when a handle is still attached. The subclasses' destructors run
    // first and Detach, so a borrowed DC never reaches ::DeleteDC.
    DeleteDC();
}

HDC CDC::GetSafeHdc() const
{
    // Checks the pointer that AfxLaunder returns for this; when it is null, the result is NULL
    // instead of a read of m_hDC.
    const CDC* self = AfxLaunder(this);
    return self ? self->m_hDC : NULL;
}

CDC* CDC::FromHandle(HDC hDC)
{
    return DCMap().FromHandle(hDC);
}

void CDC::DeleteTempMap()
{
    DCMap().DeleteTemporaries(true);
}

BOOL CDC::Attach(HDC hDC)
{
    // Refuses a null handle and refuses to replace a DC already held, so a failed Create… call
    // leaves the object empty and returns FALSE.
    if (!hDC || m_hDC)
        return FALSE;
    m_hDC = m_hAttribDC = hDC;
    return TRUE;
}

HDC CDC::Detach()
{
    HDC h = m_hDC;
    m_hDC = m_hAttribDC = NULL;
    return h;
}

BOOL CDC::CreateCompatibleDC(CDC* pDC)
{
    return Attach(::CreateCompatibleDC(pDC->GetSafeHdc()));
}

BOOL CDC::DeleteDC()
{
    if (!m_hDC)
        return FALSE;
    // Detach clears both members before the handle is deleted, so the object is empty whether or
    // not deletion succeeds.
    return ::DeleteDC(Detach());
}

CGdiObject* CDC::SelectStockObject(int nIndex)
{
    return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(nIndex)));
}

CPen* CDC::SelectObject(CPen* pPen)
{
    return CPen::FromHandle((HPEN)::SelectObject(m_hDC, pPen->GetSafeHandle()));
}

CBrush* CDC::SelectObject(CBrush* pBrush)
{
    return CBrush::FromHandle((HBRUSH)::SelectObject(m_hDC, pBrush->GetSafeHandle()));
}

CFont* CDC::SelectObject(CFont* pFont)
{
    return CFont::FromHandle((HFONT)::SelectObject(m_hDC, pFont->GetSafeHandle()));
}

CBitmap* CDC::SelectObject(CBitmap* pBitmap)
{
    return CBitmap::FromHandle((HBITMAP)::SelectObject(m_hDC, pBitmap->GetSafeHandle()));
}

int CDC::SelectObject(CRgn* pRgn)
{
    // For a region, ::SelectObject returns the region's complexity (SIMPLEREGION, COMPLEXREGION,
    // NULLREGION or ERROR), not a previous object.
    return (int)(INT_PTR)::SelectObject(m_hDC, pRgn->GetSafeHandle());
}

CSize CDC::GetTextExtent(LPCSTR lpszString, int nCount) const
{
    SIZE size = {0, 0};
    ::GetTextExtentPoint32A(m_hDC, lpszString, nCount, &size);
    return CSize(size);
}

CPoint CDC::MoveTo(int x, int y)
{
    POINT old = {0, 0};
    ::MoveToEx(m_hDC, x, y, &old);
    return CPoint(old);
}

void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr)
{
    // ExtTextOutA with ETO_OPAQUE and no characters fills the rectangle with the background
    // colour; the old colour is then restored.
    COLORREF old = ::SetBkColor(m_hDC, clr);
    ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, lpRect, NULL, 0, NULL);
    ::SetBkColor(m_hDC, old);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr)
{
    CRect rect(x, y, x + cx, y + cy);
    FillSolidRect(&rect, clr);
}

void CDC::Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight)
{
    // Example: a rect of (0,0)-(10,5) gives a top edge 9 wide, a left edge 4 high, a right edge at
    // x=9 that is 5 high, and a bottom edge at y=4 that is 10 wide. The bottom-right colour
    // therefore owns the top-right and bottom-left corner pixels.
    int x = lpRect->left, y = lpRect->top, cx = lpRect->right - x, cy = lpRect->bottom - y;
    FillSolidRect(x, y, cx - 1, 1, clrTopLeft);
    FillSolidRect(x, y, 1, cy - 1, clrTopLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, clrBottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, clrBottomRight);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight)
{
    return Attach(::CreateCompatibleBitmap(pDC->GetSafeHdc(), nWidth, nHeight));
}

CPaintDC::CPaintDC(CWnd* pWnd)
    : m_hWnd(pWnd->GetSafeHwnd())
{
    // m_hWnd is set in the initializer list before this runs, and BeginPaint fills m_ps, which
    // EndPaint needs later.
    Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC()
{
    ::EndPaint(m_hWnd, &m_ps);
    // Detach leaves the base destructor nothing to delete; BeginPaint's DC is released by EndPaint
    // alone.
    Detach();
}

CClientDC::CClientDC(CWnd* pWnd)
    : m_hWnd(pWnd->GetSafeHwnd())
{
    Attach(::GetDC(m_hWnd));
}

CClientDC::~CClientDC()
{
    ::ReleaseDC(m_hWnd, Detach());
}

CWindowDC::CWindowDC(CWnd* pWnd)
    : m_hWnd(pWnd->GetSafeHwnd())
{
    Attach(::GetWindowDC(m_hWnd));
}

CWindowDC::~CWindowDC()
{
    ::ReleaseDC(m_hWnd, Detach());
}
