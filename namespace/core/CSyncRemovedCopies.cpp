/*
 * Keeps one record under one lock: a map from folded cache paths to a watch count and the clock
 * value of the path's last note. Note raises the shared clock and stamps the path only while it is
 * watched, so WasNotedSince can compare that stamp with a mark taken earlier from Now.
 */
#include "CSyncRemovedCopies.h"

#include "CachePaths.h"

#include <map>
#include <mutex>
#include <string>

namespace
{
struct Watched
{
    int nWatchers;
    ULONGLONG nLastNote; // 0 when none
};

std::mutex g_lock;
// Starts at 1 and only grows, while a fresh entry's stamp is 0, so a path with no note is never
// newer than any mark.
ULONGLONG g_nClock = 1;

std::map<std::string, Watched>& Paths()
{
    static std::map<std::string, Watched> paths;
    return paths;
}
} // namespace

ULONGLONG CSyncRemovedCopies::Now()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_nClock;
}

void CSyncRemovedCopies::Watch(LPCSTR pszCachePath)
{
    std::lock_guard<std::mutex> lock(g_lock);
    // The map's operator[] value-initialises a new entry, so its count and stamp start at 0.
    Watched& watched = Paths()[FoldedCachePath(pszCachePath)];
    watched.nWatchers++;
}

void CSyncRemovedCopies::Unwatch(LPCSTR pszCachePath)
{
    std::lock_guard<std::mutex> lock(g_lock);
    std::map<std::string, Watched>::iterator it = Paths().find(FoldedCachePath(pszCachePath));
    // The entry goes at the last Unwatch, along with its stamp; a later Watch starts again from no
    // note.
    if (it != Paths().end() && --it->second.nWatchers <= 0)
        Paths().erase(it);
}

void CSyncRemovedCopies::Note(LPCSTR pszCachePath)
{
    std::lock_guard<std::mutex> lock(g_lock);
    std::map<std::string, Watched>::iterator it = Paths().find(FoldedCachePath(pszCachePath));
    // A path nobody watches is not recorded.
    if (it != Paths().end())
        it->second.nLastNote = ++g_nClock;
}

BOOL CSyncRemovedCopies::WasNotedSince(LPCSTR pszCachePath, ULONGLONG nMark)
{
    std::lock_guard<std::mutex> lock(g_lock);
    std::map<std::string, Watched>::const_iterator it = Paths().find(FoldedCachePath(pszCachePath));
    return it != Paths().end() && it->second.nLastNote > nMark;
}
