#include "CMarkStore.h"

#include "CCatalogAccess.h"
#include "CCriticalSection.h"
#include "CMarkIndex.h"

#include <memory>
#include <vector>

namespace
{
CCriticalSection g_csStore;
CMarkStore* g_pSetStore = NULL;
// One index per cache root met, kept for the life of the module: a job thread
// may still hold the index of a session that has just ended.
std::vector<std::unique_ptr<CMarkIndex>> g_rootIndexes;
} // namespace

CMarkStore* CMarkStore::GetCurrent()
{
    g_csStore.Lock();
    CMarkStore* pStore = g_pSetStore;
    if (!pStore)
    {
        CString strRoot = CCatalogAccess::GetCacheRoot();
        if (!strRoot.IsEmpty())
        {
            for (const auto& pIndex : g_rootIndexes)
            {
                if (pIndex->GetFolder().CompareNoCase(strRoot) == 0)
                    pStore = pIndex.get();
            }
            if (!pStore)
            {
                g_rootIndexes.emplace_back(new CMarkIndex(strRoot));
                pStore = g_rootIndexes.back().get();
            }
        }
    }
    g_csStore.Unlock();
    return pStore;
}

CMarkStore* CMarkStore::SetCurrent(CMarkStore* pStore)
{
    g_csStore.Lock();
    CMarkStore* pBefore = g_pSetStore;
    g_pSetStore = pStore;
    g_csStore.Unlock();
    return pBefore;
}
