/*
 * Turns one owner's share records into what one viewer may reach: the whole storage when the root
 * is shared, or tops, each a view name bound to an owner path. resolve and viewPathOf translate
 * through the first matching top.
 */
#include "ShareView.h"

#include <algorithm>

ShareView::ShareView(const std::vector<ShareRecord>& ownerShares, const std::string& viewer)
{
    std::vector<StoragePath> paths;
    for (const ShareRecord& share : ownerShares)
    {
        if (share.toUser != viewer)
            continue;
        if (share.path.isRoot())
            m_wholeStorage = true;
        paths.push_back(share.path);
    }
    if (m_wholeStorage)
        return;
    // Sorting puts a folder before items inside it and decides which same-named item wins, e.g.
    // docs, docs/sub, pics/docs give the single top "docs".
    std::sort(paths.begin(), paths.end());
    for (const StoragePath& path : paths)
    {
        bool covered = false;
        for (const StoragePath& other : paths)
            covered = covered || (!(other == path) && path.isInside(other));
        bool nameTaken = false;
        for (const auto& top : m_tops)
            nameTaken = nameTaken || top.first == path.name() || top.second == path;
        if (!covered && !nameTaken)
            m_tops.emplace_back(path.name(), path);
    }
}

bool ShareView::resolve(const StoragePath& viewPath, StoragePath& ownerPath) const
{
    if (m_wholeStorage)
    {
        ownerPath = viewPath;
        return true;
    }
    if (viewPath.isRoot())
        return false;
    for (const auto& top : m_tops)
    {
        if (top.first != viewPath.parts()[0])
            continue;
        // View path "docs/a.txt" with top ("docs", work/docs) resolves to work/docs/a.txt.
        ownerPath = viewPath.rebase(StoragePath().child(top.first), top.second);
        return true;
    }
    return false;
}

bool ShareView::viewPathOf(const StoragePath& ownerPath, StoragePath& viewPath) const
{
    if (m_wholeStorage)
    {
        viewPath = ownerPath;
        return true;
    }
    for (const auto& top : m_tops)
    {
        if (!ownerPath.isInside(top.second))
            continue;
        viewPath = ownerPath.rebase(top.second, StoragePath().child(top.first));
        return true;
    }
    return false;
}
