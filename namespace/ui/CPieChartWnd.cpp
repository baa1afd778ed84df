/*
 * Draws a pie chart window that the user can turn by dragging. Slices are PieSlice objects owned
 * by the window, each with its own fill brush; they follow each other clockwise from
 * m_nStartAngle, with 0 degrees at the top. Painting goes into a memory bitmap of the client area,
 * which is then copied to the screen. Dragging horizontally with the left button turns the start
 * angle by one degree per pixel. The pie sits in a square centred horizontally at the bottom of
 * the client area, recomputed on WM_SIZE or at the first paint.
 */
#include "CPieChartWnd.h"

#include <math.h>
#include <new>

namespace
{
// Pi over 180.
const double kDegreesToRadians = 3.1415926535 * 0.005555555555555556;

void RegisterPieChartClass()
{
    WNDCLASSA wc = {};
    // CS_GLOBALCLASS makes the class available to every module in the process.
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hCursor = LoadCursor(NULL, IDC_CROSS);
    wc.hbrBackground = (HBRUSH)GetStockObject(LTGRAY_BRUSH);
    wc.lpszClassName = PIE_CHART_CLASS;
    // A second registration fails, which is fine: the class is there.
    RegisterClassA(&wc);
}
} // namespace

// The brush is created here and may be NULL; AddSlice rejects a slice without one. The size is in
// degrees.
PieSlice::PieSlice(COLORREF crFill, COLORREF crText, int nSize)
    : m_crFill(crFill)
    , m_crText(crText)
    , m_hBrush(CreateSolidBrush(crFill))
    , m_nSize(nSize)
{
}

PieSlice::~PieSlice()
{
    if (m_hBrush)
        DeleteObject(m_hBrush);
}

BEGIN_MESSAGE_MAP(CPieChartWnd, CWnd)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CPieChartWnd::CPieChartWnd()
    : m_nStartAngle(0)
    , m_crBase(0xFF0000)
    , m_crLine(0x000000)
    , m_hLabelFont(NULL)
    , m_nLastX(0)
    , m_bDragging(0)
{
    SetRectEmpty(&m_rcPie);
    m_hLabelFont = CreateFontA(13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_STRING_PRECIS,
                               CLIP_CHARACTER_PRECIS, DEFAULT_QUALITY, 0, "Arial");
    RegisterPieChartClass();
}

CPieChartWnd::~CPieChartWnd()
{
    RemoveAllSlices();
    if (m_hLabelFont)
        DeleteObject(m_hLabelFont);
}

int CPieChartWnd::AddSlice(COLORREF crFill, COLORREF crText, int nDegrees)
{
    // Returns 1 when the slice is added and 0 when allocation, the brush or the array growth
    // fails; in each failing case the slice is freed.
    PieSlice* pSlice = new (std::nothrow) PieSlice(crFill, crText, nDegrees);
    if (!pSlice)
        return 0;
    if (!pSlice->m_hBrush)
    {
        delete pSlice;
        return 0;
    }
    try
    {
        m_slices.Add(pSlice);
    }
    catch (...)
    {
        delete pSlice;
        return 0;
    }
    // Repaints only once the window exists; slices added before that appear at the first paint.
    if (m_hWnd)
        ::InvalidateRect(m_hWnd, NULL, FALSE);
    return 1;
}

void CPieChartWnd::RemoveAllSlices()
{
    for (int i = 0; i < m_slices.GetSize(); i++)
        delete m_slices.GetAt(i);
    m_slices.RemoveAll();
}

void CPieChartWnd::RecalcPieRect()
{
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    int nWidth = rc.right - rc.left;
    int nHeight = rc.bottom - rc.top;
    // For example, a 200 by 100 client gives a 100-pixel square from x 50 to 150 that touches the
    // bottom edge.
    int nSide = nHeight < nWidth ? nHeight : nWidth;
    m_rcPie.left = rc.left + (nWidth - nSide) / 2;
    m_rcPie.right = m_rcPie.left + nSide;
    m_rcPie.bottom = rc.bottom;
    m_rcPie.top = rc.bottom - nSide;
}

POINT CPieChartWnd::PointOnCircle(int nAngle, BOOL bInner) const
{
    // Brings the angle into 0..359: -10 gives 359 - (369 % 360) = 350, and 370 gives 10.
    if (nAngle < 0)
        nAngle = 359 - ((359 - nAngle) % 360);
    else if (nAngle >= 360)
        nAngle %= 360;
    double dRadius = (m_rcPie.bottom - m_rcPie.top) / 2.0;
    // The inner radius, 0.6 of the full radius, is where the labels go.
    if (bInner)
        dRadius *= 0.6;
    double dCentreX = (m_rcPie.left + m_rcPie.right) / 2.0;
    double dCentreY = (m_rcPie.top + m_rcPie.bottom) / 2.0;
    double dRadians = nAngle * kDegreesToRadians;
    POINT pt;
    pt.x = (LONG)(dCentreX + dRadius * sin(dRadians));
    // Sine for x and minus cosine for y put 0 at the top and turn clockwise, so 90 lands on the
    // right-hand edge.
    pt.y = (LONG)(dCentreY - dRadius * cos(dRadians));
    return pt;
}

void CPieChartWnd::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    RecalcPieRect();
}

void CPieChartWnd::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    // Covers a window that is painted before any WM_SIZE has reached it.
    if (IsRectEmpty(&m_rcPie))
        RecalcPieRect();

    RECT rcClient;
    ::GetClientRect(m_hWnd, &rcClient);
    HDC hdcMem = CreateCompatibleDC(hdc);
    HBITMAP hbm = CreateCompatibleBitmap(hdc, rcClient.right, rcClient.bottom);
    // If either object cannot be made, this frame is skipped, but BeginPaint is still paired with
    // EndPaint.
    if (!hdcMem || !hbm)
    {
        if (hbm)
            DeleteObject(hbm);
        if (hdcMem)
            DeleteDC(hdcMem);
        ::EndPaint(m_hWnd, &ps);
        return;
    }
    HGDIOBJ hbmOld = SelectObject(hdcMem, hbm);
    // Everything is drawn into the memory bitmap and copied to the screen in the single BitBlt
    // below.
    FillRect(hdcMem, &rcClient, GetSysColorBrush(COLOR_BTNFACE));

    HBRUSH hbrBase = CreateSolidBrush(m_crBase);
    HPEN hpenLine = CreatePen(PS_SOLID, 1, m_crLine);
    HGDIOBJ hpenOld = SelectObject(hdcMem, GetStockObject(NULL_PEN));
    HGDIOBJ hbrOld = SelectObject(hdcMem, hbrBase);
    // The base-colour disc shows wherever no slice reaches, for example past the last slice when
    // the sizes add up to less than 360.
    Ellipse(hdcMem, m_rcPie.left, m_rcPie.top, m_rcPie.right, m_rcPie.bottom);

    HGDIOBJ hfontOld = SelectObject(hdcMem, m_hLabelFont);
    SetBkMode(hdcMem, TRANSPARENT);
    POINT ptCentre = {(m_rcPie.left + m_rcPie.right) / 2, (m_rcPie.top + m_rcPie.bottom) / 2};
    double dRadius = (m_rcPie.bottom - m_rcPie.top) / 2.0;
    int nBegin = m_nStartAngle;
    for (int i = 0; i < m_slices.GetSize(); i++)
    {
        PieSlice* pSlice = m_slices.GetAt(i);
        // Each slice begins where the previous one ended.
        int nEnd = nBegin + pSlice->m_nSize;

        // The wedge as a polygon, a point per degree: a narrow slice whose
        // rim points coincide must not turn into a whole disc.
        if (pSlice->m_nSize >= 360)
        {
            SelectObject(hdcMem, GetStockObject(NULL_PEN));
            SelectObject(hdcMem, pSlice->m_hBrush);
            Ellipse(hdcMem, m_rcPie.left, m_rcPie.top, m_rcPie.right, m_rcPie.bottom);
        }
        else if (pSlice->m_nSize > 0)
        {
            CArray<POINT, POINT> points;
            points.Add(ptCentre);
            // A 30-degree slice starting at 0 makes a polygon of the centre and 31 rim points, the
            // last one exactly at nEnd.
            for (int a = nBegin;; a++)
            {
                if (a > nEnd)
                    a = nEnd;
                double dRadians = a * kDegreesToRadians;
                // Rounded to the nearest pixel.
                POINT pt = {(LONG)floor(ptCentre.x + dRadius * sin(dRadians) + 0.5),
                            (LONG)floor(ptCentre.y - dRadius * cos(dRadians) + 0.5)};
                points.Add(pt);
                if (a == nEnd)
                    break;
            }
            SelectObject(hdcMem, GetStockObject(NULL_PEN));
            SelectObject(hdcMem, pSlice->m_hBrush);
            Polygon(hdcMem, points.GetData(), (int)points.GetSize());
        }

        // The dividing lines are drawn for every slice, even one of size 0 or less, which fills
        // nothing.
        SelectObject(hdcMem, hpenLine);
        POINT ptBegin = PointOnCircle(nBegin, FALSE);
        POINT ptEnd = PointOnCircle(nEnd, FALSE);
        MoveToEx(hdcMem, ptBegin.x, ptBegin.y, NULL);
        LineTo(hdcMem, ptCentre.x, ptCentre.y);
        LineTo(hdcMem, ptEnd.x, ptEnd.y);

        nBegin = nEnd;
    }

    // The labels after every wedge: a label wider than its wedge would
    // otherwise lose its ends under the next one.
    nBegin = m_nStartAngle;
    for (int i = 0; i < m_slices.GetSize(); i++)
    {
        PieSlice* pSlice = m_slices.GetAt(i);
        // Slices of 25 degrees or less get no label.
        if (pSlice->m_nSize > 25)
        {
            CString strLabel = SliceLabel(pSlice->m_nSize);
            // The label is centred on the wedge's middle angle at the inner radius.
            POINT ptLabel = PointOnCircle(nBegin + pSlice->m_nSize / 2, TRUE);
            SIZE size = {};
            GetTextExtentPoint32A(hdcMem, strLabel, strLabel.GetLength(), &size);
            SetTextColor(hdcMem, pSlice->m_crText);
            TextOutA(hdcMem, ptLabel.x - size.cx / 2, ptLabel.y - size.cy / 2, strLabel, strLabel.GetLength());
        }
        nBegin += pSlice->m_nSize;
    }

    // The outline is drawn last, with no brush, so it frames the filled wedges.
    SelectObject(hdcMem, hpenLine);
    SelectObject(hdcMem, GetStockObject(NULL_BRUSH));
    Ellipse(hdcMem, m_rcPie.left, m_rcPie.top, m_rcPie.right, m_rcPie.bottom);

    BitBlt(hdc, 0, 0, rcClient.right, rcClient.bottom, hdcMem, 0, 0, SRCCOPY);

    // The original objects go back into the memory DC before the pen, brush and bitmap made here
    // are deleted.
    SelectObject(hdcMem, hfontOld);
    SelectObject(hdcMem, hbrOld);
    SelectObject(hdcMem, hpenOld);
    SelectObject(hdcMem, hbmOld);
    DeleteObject(hpenLine);
    DeleteObject(hbrBase);
    DeleteObject(hbm);
    DeleteDC(hdcMem);
    ::EndPaint(m_hWnd, &ps);
}

void CPieChartWnd::OnLButtonDown(UINT, CPoint point)
{
    ::SetCapture(m_hWnd);
    m_nLastX = point.x;
    m_bDragging = 1;
}

void CPieChartWnd::OnMouseMove(UINT, CPoint point)
{
    if (!m_bDragging)
        return;
    // Dragging 15 pixels to the right turns the chart 15 degrees clockwise. The angle is not
    // wrapped here; PointOnCircle brings it back into range.
    m_nStartAngle += point.x - m_nLastX;
    ::InvalidateRect(m_hWnd, &m_rcPie, FALSE);
    m_nLastX = point.x;
}

void CPieChartWnd::OnLButtonUp(UINT, CPoint)
{
    if (!m_bDragging)
        return;
    ::ReleaseCapture();
    m_bDragging = 0;
}

CString CPieChartWnd::SliceLabel(int nDegrees)
{
    CString strLabel;
    // Degrees as a whole percentage: 90 gives "25%".
    strLabel.Format("%.0f%%", nDegrees / 3.6);
    return strLabel;
}
