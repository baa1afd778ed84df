// A GDI pen.
#pragma once

#include "CGdiObject.h"

class CPen : public CGdiObject
{
public:
    CPen() {}
    // A failed CreatePen leaves the pen without a handle, and the constructor cannot report it.
    CPen(int nPenStyle, int nWidth, COLORREF crColor) { CreatePen(nPenStyle, nWidth, crColor); }
    AFX_DECLARE_GDI_FROMHANDLE(CPen, HPEN)

    operator HPEN() const { return (HPEN)m_hObject; }
    BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor)
    {
        return Attach(::CreatePen(nPenStyle, nWidth, crColor));
    }
    BOOL CreatePenIndirect(LPLOGPEN lpLogPen) { return Attach(::CreatePenIndirect(lpLogPen)); }
    // Returns the bytes written into pLogPen, 0 on failure.
    int GetLogPen(LOGPEN* pLogPen) { return GetObject(sizeof(LOGPEN), pLogPen); }
};
