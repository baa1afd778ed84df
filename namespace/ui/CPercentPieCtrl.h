// A static control turned into a two-colour pie: the percentage in blue,
// the rest in magenta, from the right-hand side counter-clockwise.
#pragma once

#include <atlbase.h>
#include <atlwin.h>

class CPercentPieCtrl : public CWindowImpl<CPercentPieCtrl>
{
public:
    CPercentPieCtrl();

    // Subclasses hWnd and takes its client rectangle.
    BOOL Attach(HWND hWnd, UINT nPercentage);

    // Draws the pie into hdc (the control's client coordinates).
    void Draw(HDC hdc);

    BEGIN_MSG_MAP(CPercentPieCtrl)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_PRINTCLIENT, OnPrintClient)
    END_MSG_MAP()

    RECT m_rcClient;
    UINT m_nPercentage;

private:
    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnPaint(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnPrintClient(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    void AddArc(HDC hdc, double dFrom, double dTo) const;
    POINT PointAt(double dRadians) const;
};
