// A GDI brush.
#pragma once

#include "CBitmap.h"
#include "CGdiObject.h"

class CBrush : public CGdiObject
{
public:
    CBrush() {}
    // These constructors discard the creation result, so a failed creation shows only in the
    // brush's handle.
    explicit CBrush(COLORREF crColor) { CreateSolidBrush(crColor); }
    explicit CBrush(CBitmap* pBitmap) { CreatePatternBrush(pBitmap); }
    AFX_DECLARE_GDI_FROMHANDLE(CBrush, HBRUSH)

    operator HBRUSH() const { return (HBRUSH)m_hObject; }
    BOOL CreateSolidBrush(COLORREF crColor) { return Attach(::CreateSolidBrush(crColor)); }
    BOOL CreateHatchBrush(int nIndex, COLORREF crColor) { return Attach(::CreateHatchBrush(nIndex, crColor)); }
    BOOL CreatePatternBrush(CBitmap* pBitmap)
    {
        // The pattern comes from the bitmap's handle at the time of the call.
        return Attach(::CreatePatternBrush((HBITMAP)pBitmap->GetSafeHandle()));
    }
    BOOL CreateBrushIndirect(const LOGBRUSH* lpLogBrush) { return Attach(::CreateBrushIndirect(lpLogBrush)); }
    // Attaches the shared system brush for colour index nIndex instead of creating a new brush.
    BOOL CreateSysColorBrush(int nIndex) { return Attach(::GetSysColorBrush(nIndex)); }
    // Reads the style, colour and hatch back into a LOGBRUSH of exactly that size.
    int GetLogBrush(LOGBRUSH* pLogBrush) { return GetObject(sizeof(LOGBRUSH), pLogBrush); }
};
