// Base of the GDI object wrappers (pens, brushes, fonts, bitmaps, regions).
// The object owns its handle and deletes it when destroyed, unless it was
// detached; FromHandle wraps a handle it does not own (see AfxHandleMap.h).
#pragma once

#include "CObject.h"

#include <windows.h>

class CGdiObject : public CObject
{
public:
    CGdiObject()
        : m_hObject(NULL)
    {
    }
    virtual ~CGdiObject();

    HGDIOBJ m_hObject;

    operator HGDIOBJ() const { return m_hObject; }
    HGDIOBJ GetSafeHandle() const;

    static CGdiObject* FromHandle(HGDIOBJ hObject);
    // Frees the calling thread's temporary wrappers of every GDI class.
    static void DeleteTempMaps();

    BOOL Attach(HGDIOBJ hObject);
    HGDIOBJ Detach();
    BOOL DeleteObject();

    int GetObject(int nCount, LPVOID lpObject) const { return ::GetObjectA(m_hObject, nCount, lpObject); }
    UINT GetObjectType() const { return (UINT)::GetObjectType(m_hObject); }
    BOOL CreateStockObject(int nIndex);
    BOOL UnrealizeObject() { return ::UnrealizeObject(m_hObject); }

private:
    CGdiObject(const CGdiObject&);
    CGdiObject& operator=(const CGdiObject&);
};

// A temporary wrapper map per GDI class, shared by its FromHandle.
#define AFX_DECLARE_GDI_FROMHANDLE(class_name, handle_type)                                                            \
    static class_name* FromHandle(handle_type h);                                                                      \
    static void DeleteTempMap();
