/*
 * Draws a percentage as a pie in a subclassed window. Each sector is a GDI path that runs from the
 * centre along an arc made of short line segments; the path is then stroked with the DC's pen and
 * filled with a solid brush.
 */
#include "CPercentPieCtrl.h"

#include <math.h>

namespace
{
const double kPi = 3.14159265358979323846;
// About 1.7 degrees, so a full circle takes roughly 210 segments.
const double kStep = 0.03; // radians between the points of an arc
} // namespace

CPercentPieCtrl::CPercentPieCtrl()
    : m_nPercentage(0)
{
    SetRectEmpty(&m_rcClient);
}

BOOL CPercentPieCtrl::Attach(HWND hWnd, UINT nPercentage)
{
    // The client rectangle is taken here because an existing window has already had its WM_CREATE.
    if (!SubclassWindow(hWnd))
        return FALSE;
    ::GetClientRect(hWnd, &m_rcClient);
    m_nPercentage = nPercentage;
    return TRUE;
}

POINT CPercentPieCtrl::PointAt(double dRadians) const
{
    int nCentreX = m_rcClient.right / 2;
    int nCentreY = m_rcClient.bottom / 2;
    // Using the smaller half-size keeps the circle inside the window: a 100 by 60 client gives
    // centre (50, 30) and radius 30.
    int nRadius = nCentreX < nCentreY ? nCentreX : nCentreY;
    POINT pt;
    pt.x = (LONG)(nCentreX + nRadius * cos(dRadians));
    // The sine is subtracted because the screen's y axis points down; this makes angles turn
    // counter-clockwise.
    pt.y = (LONG)(nCentreY - nRadius * sin(dRadians));
    return pt;
}

void CPercentPieCtrl::AddArc(HDC hdc, double dFrom, double dTo) const
{
    // dFrom and dTo are degrees measured from the right-hand side.
    double a = dFrom * kPi / 180.0;
    double b = dTo * kPi / 180.0;
    POINT pt = PointAt(a);
    LineTo(hdc, pt.x, pt.y);
    for (double t = a + kStep; t <= b; t += kStep)
    {
        pt = PointAt(t);
        LineTo(hdc, pt.x, pt.y);
    }
    // The end point is added on its own because the loop's steps rarely land on it exactly.
    pt = PointAt(b);
    LineTo(hdc, pt.x, pt.y);
}

void CPercentPieCtrl::Draw(HDC hdc)
{
    int nCentreX = m_rcClient.right / 2;
    int nCentreY = m_rcClient.bottom / 2;
    // Percent to degrees: 25 gives 90.
    double dSweep = m_nPercentage * 3.6;

    HBRUSH hbrBlue = CreateSolidBrush(0xFF0000);
    HGDIOBJ hbrOld = SelectObject(hdc, hbrBlue);
    BeginPath(hdc);
    MoveToEx(hdc, nCentreX, nCentreY, NULL);
    AddArc(hdc, 0, dSweep);
    LineTo(hdc, nCentreX, nCentreY);
    EndPath(hdc);
    StrokeAndFillPath(hdc);

    HBRUSH hbrMagenta = CreateSolidBrush(0xFF00FF);
    SelectObject(hdc, hbrMagenta);
    BeginPath(hdc);
    MoveToEx(hdc, nCentreX, nCentreY, NULL);
    AddArc(hdc, dSweep, 360);
    EndPath(hdc);
    StrokeAndFillPath(hdc);

    // The old brush goes back into the DC before the two brushes are deleted.
    SelectObject(hdc, hbrOld);
    DeleteObject(hbrMagenta);
    DeleteObject(hbrBlue);
}

LRESULT CPercentPieCtrl::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    ::GetClientRect(m_hWnd, &m_rcClient);
    return DefWindowProc(uMsg, wParam, lParam);
    (void)bHandled;
}

LRESULT CPercentPieCtrl::OnPaint(UINT, WPARAM, LPARAM, BOOL&)
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    Draw(hdc);
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT CPercentPieCtrl::OnPrintClient(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    // WM_PRINTCLIENT passes the DC to draw into in wParam.
    Draw((HDC)wParam);
    return 0;
}
