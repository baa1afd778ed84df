/*
 * Keeps a singly linked chain of every registered CRuntimeClass, built during static
 * initialisation, and answers type queries by walking base-class links and name lookups by walking
 * that chain.
 */
#include "CObject.h"

#include <string.h>
#include <new>

namespace
{
const CRuntimeClass* g_pFirstClass = NULL;
}

// CObject's record has no creator and no base accessor, so every IsDerivedFrom walk ends here.
CRuntimeClass CObject::classCObject = {"CObject", (int)sizeof(CObject), 0xFFFF, NULL, NULL, NULL};
static AFX_CLASSINIT _init_CObject(&CObject::classCObject);

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* pNewClass)
{
    // Runs during static initialisation, before any thread of the module.
    pNewClass->m_pNextClass = g_pFirstClass;
    // Each new class goes to the front, so of two classes with one name FromName finds the one
    // registered last; the order across source files is not fixed by the language.
    g_pFirstClass = pNewClass;
}

CObject* CRuntimeClass::CreateObject() const
{
    if (!m_pfnCreateObject)
        return NULL;
    // Only allocation failure becomes NULL; other exceptions from the constructor pass through.
    try
    {
        return m_pfnCreateObject();
    }
    catch (const std::bad_alloc&)
    {
        return NULL;
    }
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const
{
    // E.g. CListBox's record leads to CWnd's through &CWnd::GetThisClass, and so on up to
    // CObject's, whose null accessor ends the loop.
    for (const CRuntimeClass* c = this; c; c = c->m_pfnGetBaseClass ? c->m_pfnGetBaseClass() : NULL)
    {
        if (c == pBaseClass)
            return TRUE;
    }
    return FALSE;
}

const CRuntimeClass* CRuntimeClass::FromName(LPCSTR lpszClassName)
{
    if (!lpszClassName)
        return NULL;
    for (const CRuntimeClass* c = g_pFirstClass; c; c = c->m_pNextClass)
    {
        if (strcmp(c->m_lpszClassName, lpszClassName) == 0)
            return c;
    }
    return NULL;
}

CObject* CRuntimeClass::CreateObject(LPCSTR lpszClassName)
{
    const CRuntimeClass* c = FromName(lpszClassName);
    return c ? c->CreateObject() : NULL;
}

CRuntimeClass* CObject::GetThisClass()
{
    return &classCObject;
}

CRuntimeClass* CObject::GetRuntimeClass() const
{
    return &classCObject;
}

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const
{
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}
