// What the catalogue file gained and lost between two loads of it, made again
// on another document: a synchronisation rebuilds its own copy of the tree
// while the accessors (of this process and of others) keep writing the file,
// and its save must not undo what they wrote meanwhile.
//
// Items are matched by their element's kind ("folder" or "file") and name
// under the same parent; of several of one name the first counts, as for
// the accessors. Compared with the earlier load, the later one may have:
// - an item more (a copy put into the cache, a folder made, the new name of
//   a rename): the target gets a copy of it with everything below it,
//   unless it has one of its own already (a fresh listing knows better);
//   its folders are made in the target where they are missing;
// - an item fewer (a deletion, the old name of a rename): the target's goes;
// - an attribute changed, added or removed (a public URL, an access type):
//   the same on the target's item, where it has the item.
// What both loads hold alike is left as the target has it.
#pragma once

#include "CCatalogDocument.h"

#include <vector>

// Replays on the target's "folders" tree the changes between the base's and
// the current document's. A base that did not load counts as empty.
void ReplayCatalogChanges(CCatalogDocument& base, CCatalogDocument& current, CCatalogDocument& target);

// For each catalogue-relative file path ("Docs\a.txt"): when the current
// document lists the file and the target does not, the target gets a copy
// of it, with the folders above it where they are missing.
void KeepCatalogFiles(CCatalogDocument& current, CCatalogDocument& target, const std::vector<CString>& vecRelative);
