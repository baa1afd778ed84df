// A point (POINT with arithmetic).
#pragma once

#include "CSize.h"

#include <windows.h>

class CPoint : public tagPOINT
{
public:
    CPoint() { x = y = 0; }
    CPoint(int initX, int initY)
    {
        x = initX;
        y = initY;
    }
    CPoint(POINT initPt)
    {
        x = initPt.x;
        y = initPt.y;
    }
    CPoint(SIZE initSize)
    {
        x = initSize.cx;
        y = initSize.cy;
    }
    // The packed coordinates of a mouse message's lParam (signed).
    explicit CPoint(LPARAM dwPoint)
    {
        // The cast to short keeps the sign of coordinates left of or above the window: a low word
        // of 0xFFFB gives x = -5, not 65531.
        x = (short)LOWORD(dwPoint);
        y = (short)HIWORD(dwPoint);
    }

    void Offset(int xOffset, int yOffset)
    {
        x += xOffset;
        y += yOffset;
    }
    void Offset(POINT pt) { Offset(pt.x, pt.y); }
    void Offset(SIZE s) { Offset(s.cx, s.cy); }

    BOOL operator==(POINT pt) const { return x == pt.x && y == pt.y; }
    BOOL operator!=(POINT pt) const { return !(*this == pt); }
    // Adding a SIZE moves the point by that extent; the POINT overloads below treat the point as
    // an offset in the same way.
    void operator+=(SIZE s)
    {
        x += s.cx;
        y += s.cy;
    }
    void operator-=(SIZE s)
    {
        x -= s.cx;
        y -= s.cy;
    }
    void operator+=(POINT pt)
    {
        x += pt.x;
        y += pt.y;
    }
    void operator-=(POINT pt)
    {
        x -= pt.x;
        y -= pt.y;
    }
    CPoint operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
    CPoint operator-(SIZE s) const { return CPoint(x - s.cx, y - s.cy); }
    CPoint operator+(POINT pt) const { return CPoint(x + pt.x, y + pt.y); }
    // A point minus a point is a distance, so this returns a CSize; e.g. (5,7) minus (2,3) gives
    // (3,4).
    CSize operator-(POINT pt) const { return CSize(x - pt.x, y - pt.y); }
    CPoint operator-() const { return CPoint(-x, -y); }
};
