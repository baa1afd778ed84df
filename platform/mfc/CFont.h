// A GDI font.
#pragma once

#include "CGdiObject.h"

class CFont : public CGdiObject
{
public:
    CFont() {}
    AFX_DECLARE_GDI_FROMHANDLE(CFont, HFONT)

    operator HFONT() const { return (HFONT)m_hObject; }
    // Fails when the object already holds a font or the system cannot make one.
    BOOL CreateFontIndirect(const LOGFONTA* lpLogFont) { return Attach(::CreateFontIndirectA(lpLogFont)); }
    BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                    BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                    BYTE nQuality, BYTE nPitchAndFamily, LPCSTR lpszFacename)
    {
        return Attach(::CreateFontA(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic, bUnderline,
                                    cStrikeOut, nCharSet, nOutPrecision, nClipPrecision, nQuality, nPitchAndFamily,
                                    lpszFacename));
    }
    // nPointSize in tenths of a point, on the screen's resolution.
    BOOL CreatePointFont(int nPointSize, LPCSTR lpszFaceName)
    {
        HDC dc = ::GetDC(NULL);
        // Fields left at zero take the defaults, such as the default weight.
        LOGFONTA lf = {};
        // Example: 120 (12 pt) at 96 pixels per inch gives 120*96/720 = 16, so lfHeight is -16;
        // the negative sign asks for character height rather than cell height.
        lf.lfHeight = -MulDiv(nPointSize, ::GetDeviceCaps(dc, LOGPIXELSY), 720);
        lf.lfCharSet = DEFAULT_CHARSET;
        ::lstrcpynA(lf.lfFaceName, lpszFaceName, LF_FACESIZE);
        ::ReleaseDC(NULL, dc);
        return CreateFontIndirect(&lf);
    }
    // Returns the number of bytes written to pLogFont, or 0 on failure.
    int GetLogFont(LOGFONTA* pLogFont) { return GetObject(sizeof(LOGFONTA), pLogFont); }
};
