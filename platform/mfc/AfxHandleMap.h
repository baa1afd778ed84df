// Maps a Win32 handle to the framework object that wraps it.
//
// Permanent entries are the objects that own their handle (attached windows,
// menus). FromHandle hands out a temporary wrapper for any other handle: one
// per thread and handle, kept while the handle lives and freed by that thread
// later, when it finds the handle gone (or by AfxDeleteTempMaps), so a pointer
// from FromHandle is good for the duration of the caller's message handling.
// One map per wrapped class; every thread may use it.
#pragma once

#include <windows.h>

#include <map>
#include <utility>

template <class TObject, class THandle> class CHandleMap
{
public:
    // How a class puts its handle into a fresh wrapper, takes it out again,
    // and tells whether a handle still exists.
    typedef void (*SetHandleFn)(TObject* object, THandle handle);
    typedef bool (*IsAliveFn)(THandle handle);

    CHandleMap(SetHandleFn setHandle, IsAliveFn isAlive)
        : m_setHandle(setHandle)
        , m_isAlive(isAlive)
        , m_inserts(0)
    {
        InitializeCriticalSection(&m_lock);
    }
    // Lives as long as the module; the wrappers go with the process.
    ~CHandleMap() {}

    void SetPermanent(THandle h, TObject* object)
    {
        EnterCriticalSection(&m_lock);
        m_permanent[h] = object;
        LeaveCriticalSection(&m_lock);
    }

    void RemovePermanent(THandle h, TObject* object)
    {
        EnterCriticalSection(&m_lock);
        typename std::map<THandle, TObject*>::iterator it = m_permanent.find(h);
        if (it != m_permanent.end() && it->second == object)
            m_permanent.erase(it);
        LeaveCriticalSection(&m_lock);
    }

    TObject* LookupPermanent(THandle h)
    {
        EnterCriticalSection(&m_lock);
        typename std::map<THandle, TObject*>::iterator it = m_permanent.find(h);
        TObject* object = it == m_permanent.end() ? NULL : it->second;
        LeaveCriticalSection(&m_lock);
        return object;
    }

    TObject* FromHandle(THandle h)
    {
        if (!h)
            return NULL;
        EnterCriticalSection(&m_lock);
        typename std::map<THandle, TObject*>::iterator it = m_permanent.find(h);
        if (it != m_permanent.end())
        {
            TObject* object = it->second;
            LeaveCriticalSection(&m_lock);
            return object;
        }
        Key key(GetCurrentThreadId(), h);
        typename std::map<Key, TObject*>::iterator temp = m_temporary.find(key);
        if (temp != m_temporary.end())
        {
            TObject* object = temp->second;
            LeaveCriticalSection(&m_lock);
            return object;
        }
        TObject* object = new TObject;
        m_setHandle(object, h);
        m_temporary[key] = object;
        bool prune = ++m_inserts % 32 == 0;
        LeaveCriticalSection(&m_lock);
        if (prune)
            DeleteTemporaries(false);
        return object;
    }

    // Frees the calling thread's wrappers: all of them, or those whose
    // handle is gone.
    void DeleteTemporaries(bool all)
    {
        DWORD tid = GetCurrentThreadId();
        EnterCriticalSection(&m_lock);
        typename std::map<Key, TObject*>::iterator it = m_temporary.lower_bound(Key(tid, (THandle)0));
        while (it != m_temporary.end() && it->first.first == tid)
        {
            if (all || !m_isAlive(it->first.second))
            {
                TObject* object = it->second;
                m_temporary.erase(it++);
                // The wrapper does not own the handle.
                m_setHandle(object, (THandle)0);
                delete object;
            }
            else
                ++it;
        }
        LeaveCriticalSection(&m_lock);
    }

private:
    CHandleMap(const CHandleMap&);
    CHandleMap& operator=(const CHandleMap&);

    typedef std::pair<DWORD, THandle> Key;
    SetHandleFn m_setHandle;
    IsAliveFn m_isAlive;
    CRITICAL_SECTION m_lock;
    std::map<THandle, TObject*> m_permanent;
    std::map<Key, TObject*> m_temporary;
    unsigned m_inserts;
};

// Frees the calling thread's temporary wrappers of windows, menus, device
// contexts and GDI objects (as the framework does when a message loop idles).
void AfxDeleteTempMaps();
