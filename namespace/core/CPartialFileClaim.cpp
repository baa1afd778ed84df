#include "CPartialFileClaim.h"

#include "CachePaths.h"
#include "HostProcess.h"

#include <windows.h>

#include <mutex>
#include <set>
#include <string>

namespace
{
std::mutex g_lock;

std::multiset<std::string>& Claimed()
{
    static std::multiset<std::string> claimed;
    return claimed;
}
} // namespace

CPartialFileClaim::CPartialFileClaim()
{
    static LONG s_nSequence = 0;
    m_strSuffix.Format(".%lu-%lx.parcelane-part", GetHostProcessId(),
                       (unsigned long)(ULONG)InterlockedIncrement(&s_nSequence));
    std::lock_guard<std::mutex> lock(g_lock);
    Claimed().insert(FoldedCachePath(m_strSuffix));
}

CPartialFileClaim::~CPartialFileClaim()
{
    std::lock_guard<std::mutex> lock(g_lock);
    std::multiset<std::string>::iterator it = Claimed().find(FoldedCachePath(m_strSuffix));
    if (it != Claimed().end())
        Claimed().erase(it);
}

BOOL CPartialFileClaim::IsClaimed(LPCSTR pszPath)
{
    std::string name = FoldedCachePath(pszPath);
    size_t nSlash = name.find_last_of("\\/");
    if (nSlash != std::string::npos)
        name.erase(0, nSlash + 1);
    std::lock_guard<std::mutex> lock(g_lock);
    for (const std::string& suffix : Claimed())
        if (name.find(suffix) != std::string::npos)
            return TRUE;
    return FALSE;
}
