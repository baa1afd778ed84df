// Root of the framework's class tree, with run-time class information:
// a class declared with DECLARE_DYNAMIC can be asked what it is
// (IsKindOf); one declared with DECLARE_DYNCREATE can also be created by its
// CRuntimeClass or by its class name.
#pragma once

#include <windows.h>

class CObject;

struct CRuntimeClass
{
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;
    CObject* (*m_pfnCreateObject)();
    // The base's class, through its static accessor so that a base without
    // its own run-time class resolves to the nearest one that has it.
    CRuntimeClass* (*m_pfnGetBaseClass)();
    const CRuntimeClass* m_pNextClass; // chain of every registered class

    // NULL when the class is not creatable or allocation fails.
    CObject* CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;

    // The registered class of that name, or NULL.
    static const CRuntimeClass* FromName(LPCSTR lpszClassName);
    static CObject* CreateObject(LPCSTR lpszClassName);
};

// Links a class's CRuntimeClass into the chain that FromName walks; one
// static instance per IMPLEMENT_ macro.
struct AFX_CLASSINIT
{
    explicit AFX_CLASSINIT(CRuntimeClass* pNewClass);
};

class CObject
{
public:
    virtual ~CObject() {}

    virtual CRuntimeClass* GetRuntimeClass() const;
    BOOL IsKindOf(const CRuntimeClass* pClass) const;

    static CRuntimeClass classCObject;
    static CRuntimeClass* GetThisClass();

protected:
    CObject() {}

private:
    CObject(const CObject&);
    CObject& operator=(const CObject&);
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                                                                                    \
public:                                                                                                                \
    static CRuntimeClass class##class_name;                                                                            \
    static CRuntimeClass* GetThisClass()                                                                               \
    {                                                                                                                  \
        return &class##class_name;                                                                                     \
    }                                                                                                                  \
    virtual CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name)                                                                                  \
    DECLARE_DYNAMIC(class_name)                                                                                        \
    static CObject* CreateObject();

#define AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, pfnNew)                                                \
    CRuntimeClass class_name::class##class_name = {#class_name, (int)sizeof(class class_name),  0xFFFF,                \
                                                   pfnNew,      &base_class_name::GetThisClass, NULL};                 \
    static AFX_CLASSINIT _init_##class_name(&class_name::class##class_name);                                           \
    CRuntimeClass* class_name::GetRuntimeClass() const                                                                 \
    {                                                                                                                  \
        return RUNTIME_CLASS(class_name);                                                                              \
    }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, NULL)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                                               \
    CObject* class_name::CreateObject()                                                                                \
    {                                                                                                                  \
        return new class_name;                                                                                         \
    }                                                                                                                  \
    AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, class_name::CreateObject)
