#include "CIconCache.h"

CIconCache g_IconCache;

BOOL CIconCache::Init()
{
    m_bReady = 1;
    return TRUE;
}

void CIconCache::Term()
{
    m_bReady = 0;
}

BOOL CreateIconImageLists()
{
    return g_IconCache.Init();
}
