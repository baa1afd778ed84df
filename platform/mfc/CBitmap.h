// A GDI bitmap.
#pragma once

#include "AfxModule.h"
#include "CGdiObject.h"

class CDC;

class CBitmap : public CGdiObject
{
public:
    CBitmap() {}
    AFX_DECLARE_GDI_FROMHANDLE(CBitmap, HBITMAP)

    operator HBITMAP() const { return (HBITMAP)m_hObject; }
    // From the resource module.
    BOOL LoadBitmap(UINT nIDResource) { return LoadBitmap(MAKEINTRESOURCEA(nIDResource)); }
    // LoadBitmapA returns NULL when the resource module has no such bitmap, and that handle goes
    // to Attach all the same.
    BOOL LoadBitmap(LPCSTR lpszResourceName) { return Attach(::LoadBitmapA(AfxGetResourceHandle(), lpszResourceName)); }
    // A NULL instance makes LoadBitmapA load a predefined system bitmap by its OBM_ id.
    BOOL LoadOEMBitmap(UINT nIDBitmap) { return Attach(::LoadBitmapA(NULL, MAKEINTRESOURCEA(nIDBitmap))); }
    BOOL CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits)
    {
        return Attach(::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits));
    }
    BOOL CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight);
    // Asks for exactly sizeof(BITMAP) bytes of the object's description: width, height, planes and
    // bit depth.
    int GetBitmap(BITMAP* pBitMap) { return GetObject(sizeof(BITMAP), pBitMap); }
};
