/*
 * Keeps one handle map per GDI wrapper class, so that FromHandle returns a wrapper for a raw
 * handle. CGdiObject owns its handle: Attach accepts one only when the object is empty, Detach
 * gives it up, and DeleteObject and the destructor free it. DeleteTempMaps clears the temporary
 * wrappers of the base class and of the five derived classes.
 */
#include "CGdiObject.h"

#include "AfxCompilerWorkarounds.h"
#include "AfxHandleMap.h"
#include "CBitmap.h"
#include "CBrush.h"
#include "CFont.h"
#include "CPen.h"
#include "CRgn.h"

namespace
{
// The map uses this to store the handle in a wrapper it creates.
template <class T> void SetGdiHandle(T* object, HGDIOBJ h)
{
    object->m_hObject = h;
}

// GetObjectType returns 0 for a handle that no longer names a GDI object.
bool IsGdiAlive(HGDIOBJ h)
{
    return ::GetObjectType(h) != 0;
}

template <class T> CHandleMap<T, HGDIOBJ>& GdiMap()
{
    // Created on first use for each class T and never deleted here.
    static CHandleMap<T, HGDIOBJ>* map = new CHandleMap<T, HGDIOBJ>(SetGdiHandle<T>, IsGdiAlive);
    return *map;
}
} // namespace

// Defines FromHandle and DeleteTempMap for one class over its own map.
#define AFX_IMPLEMENT_GDI_FROMHANDLE(class_name, handle_type)                                                          \
    class_name* class_name::FromHandle(handle_type h)                                                                  \
    {                                                                                                                  \
        return GdiMap<class_name>().FromHandle((HGDIOBJ)h);                                                            \
    }                                                                                                                  \
    void class_name::DeleteTempMap()                                                                                   \
    {                                                                                                                  \
        GdiMap<class_name>().DeleteTemporaries(true);                                                                  \
    }

AFX_IMPLEMENT_GDI_FROMHANDLE(CPen, HPEN)
AFX_IMPLEMENT_GDI_FROMHANDLE(CBrush, HBRUSH)
AFX_IMPLEMENT_GDI_FROMHANDLE(CFont, HFONT)
AFX_IMPLEMENT_GDI_FROMHANDLE(CBitmap, HBITMAP)
AFX_IMPLEMENT_GDI_FROMHANDLE(CRgn, HRGN)

CGdiObject* CGdiObject::FromHandle(HGDIOBJ hObject)
{
    return GdiMap<CGdiObject>().FromHandle(hObject);
}

void CGdiObject::DeleteTempMaps()
{
    GdiMap<CGdiObject>().DeleteTemporaries(true);
    CPen::DeleteTempMap();
    CBrush::DeleteTempMap();
    CFont::DeleteTempMap();
    CBitmap::DeleteTempMap();
    CRgn::DeleteTempMap();
}

CGdiObject::~CGdiObject()
{
    DeleteObject();
}

HGDIOBJ CGdiObject::GetSafeHandle() const
{
    // A null laundered pointer yields NULL, so this can be called through a null wrapper pointer.
    const CGdiObject* self = AfxLaunder(this);
    return self ? self->m_hObject : NULL;
}

BOOL CGdiObject::Attach(HGDIOBJ hObject)
{
    // Refuses a null handle and refuses to replace a held one, so a held handle is never
    // overwritten.
    if (!hObject || m_hObject)
        return FALSE;
    m_hObject = hObject;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ h = m_hObject;
    m_hObject = NULL;
    return h;
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject)
        return FALSE;
    // Detach runs first, so m_hObject is NULL even if ::DeleteObject fails, and a handle given up
    // through Detach is never freed here.
    return ::DeleteObject(Detach());
}

BOOL CGdiObject::CreateStockObject(int nIndex)
{
    // The stock handle is then owned like any other and passed to ::DeleteObject on destruction.
    return Attach(::GetStockObject(nIndex));
}
