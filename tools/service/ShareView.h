#pragma once
#include "ServiceState.h"
#include "StoragePath.h"

#include <string>
#include <utility>
#include <vector>

// What one owner shares with one viewer, as the viewer sees it: the shared
// items side by side under one top, each by its own name, and paths below
// them ("docs/a.txt" is "a.txt" inside the shared item "docs"). A shared
// storage root makes the owner's whole storage the top. Items inside another
// shared item are reached through it; of two shared items with the same name
// only the first (by path) is reachable.
class ShareView
{
public:
    ShareView(const std::vector<ShareRecord>& ownerShares, const std::string& viewer);

    bool empty() const { return !m_wholeStorage && m_tops.empty(); }
    bool wholeStorage() const { return m_wholeStorage; }
    const std::vector<std::pair<std::string, StoragePath>>& tops() const { return m_tops; }

    // The owner's path for a path in the view; false when it lies outside every share.
    bool resolve(const StoragePath& viewPath, StoragePath& ownerPath) const;
    // The view's path for an owner's path; false when it is not shared with the viewer.
    bool viewPathOf(const StoragePath& ownerPath, StoragePath& viewPath) const;

private:
    bool m_wholeStorage = false;
    std::vector<std::pair<std::string, StoragePath>> m_tops; // name in the view, owner's path
};
