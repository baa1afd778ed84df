// A pie chart control (window class "PIE_CHART_CTRL"): slices of given
// degrees over a base disc, each labelled with its percentage when wide
// enough, drawn double-buffered. Dragging with the left button turns it.
#pragma once

#include "afxwin.h"
#include "afxcoll.h"
#include "afxtempl.h"

#define PIE_CHART_CLASS "PIE_CHART_CTRL"

class PieSlice : public CObject
{
public:
    PieSlice(COLORREF crFill, COLORREF crText, int nSize);
    virtual ~PieSlice();

    COLORREF m_crFill;
    COLORREF m_crText;
    HBRUSH m_hBrush;
    int m_nSize; // degrees
};

class CPieChartWnd : public CWnd
{
public:
    CPieChartWnd();
    virtual ~CPieChartWnd();

    // 1, or 0 when the slice cannot be made.
    int AddSlice(COLORREF crFill, COLORREF crText, int nDegrees);
    void RemoveAllSlices();

    void RecalcPieRect();
    // The point at an angle (0 at the top, clockwise) on the rim, or at 0.6
    // of the radius for the inner point.
    POINT PointOnCircle(int nAngle, BOOL bInner) const;
    // The percentage a slice of so many degrees is labelled with ("84%").
    static CString SliceLabel(int nDegrees);

    int m_nStartAngle;
    COLORREF m_crBase;
    COLORREF m_crLine;
    CTypedPtrArray<CObArray, PieSlice*> m_slices;
    HFONT m_hLabelFont;
    int m_nLastX;
    int m_bDragging;
    RECT m_rcPie;

protected:
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);

    DECLARE_MESSAGE_MAP()
};
