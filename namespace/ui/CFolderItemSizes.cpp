/*
 * Gives the full byte size of a folder's items. The folder's catalogue listing is read only on the
 * first capped item, and its file sizes are then kept by name.
 */
#include "CFolderItemSizes.h"

#include "CatalogPidlAccessors.h"

CFolderItemSizes::CFolderItemSizes(LPCITEMIDLIST pidlFolder)
    : m_pidlFolder(pidlFolder)
    , m_bLoaded(false)
{
}

bool CFolderItemSizes::IsCapped(const NSFItemData& data)
{
    // A file is capped when its size is negative or exactly 0x7fffffff; folders never count as
    // capped.
    return data.nKind == NSF_ITEM_FILE && (data.nSize < 0 || data.nSize == 0x7fffffff);
}

ULONGLONG CFolderItemSizes::SizeOf(const NSFItemData& data)
{
    // A negative own size counts as 0 for the fallback.
    ULONGLONG nOwn = data.nSize < 0 ? 0 : (ULONGLONG)data.nSize;
    if (!IsCapped(data))
        return nOwn;
    Load();
    std::map<std::string, unsigned long long>::const_iterator it = m_files.find(data.szName);
    // For example, an own size of 0x7fffffff and a catalogue size of 3221225472 give 3221225472.
    return it != m_files.end() ? it->second : nOwn;
}

void CFolderItemSizes::Load()
{
    if (m_bLoaded)
        return;
    // Marked before reading, so a failed or empty listing is not retried.
    m_bLoaded = true;
    char szRelative[MAX_PATH] = "";
    char szCatalog[MAX_PATH] = "";
    GetCatalogPaths(m_pidlFolder, szRelative, szCatalog);
    // A folder whose path did not fit names no element: nothing to read.
    if (!szCatalog[0])
        return;
    CCatalogChildList children;
    ListCatalogFolder(szRelative, children);
    for (POSITION pos = children.GetHeadPosition(); pos;)
    {
        const CatalogChild* pChild = children.GetNext(pos);
        if (pChild->nKind == NSF_ITEM_FILE && pChild->nSize >= 0)
            m_files[(LPCSTR)pChild->strName] = (unsigned long long)pChild->nSize;
    }
    FreeCatalogChildren(children);
}
