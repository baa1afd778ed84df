// STAND-IN for the icon work: the module-wide icon cache with the start and
// end calls the module makes. The icons replace this file and CIconCache.cpp
// (keeping g_IconCache and CreateIconImageLists).
#pragma once

#include <windows.h>

class CIconCache
{
public:
    CIconCache() : m_bReady(0) {}

    BOOL Init();
    void Term();

    BYTE m_bReady;
};

extern CIconCache g_IconCache;

// Builds the icon cache's image lists (module start).
BOOL CreateIconImageLists();
