/*
 * Under Wine, it maps a Windows path to its host form and resolves links with realpath. When the
 * whole path does not resolve, it strips one name at a time into a tail until an ancestor
 * resolves, then appends that tail. Builds without Wine always return an empty string.
 */
#include "ResolvedHostPath.h"

#include "CHostPath.h"

#include <stdlib.h>

#include <string>

CString ResolvedHostPath(LPCSTR pszFullPath)
{
#ifdef __WINE__
    std::string windows(pszFullPath != NULL ? pszFullPath : "");
    std::string tail;
    for (;;)
    {
        // Trailing separators are dropped, but a drive root such as "C:\" (three characters) is
        // kept.
        while (windows.size() > 3 && (windows.back() == '\\' || windows.back() == '/'))
            windows.pop_back();
        CHostPath host;
        if (CHostPath::FromWindowsPath(windows.c_str(), host))
        {
            if (char* pszReal = realpath(host.GetText(), NULL))
            {
                std::string real(pszReal);
                free(pszReal);
                // The host root becomes empty so that a tail such as "/x" does not give "//x".
                if (real == "/")
                    real.clear();
                return CString((real + tail).c_str());
            }
        }
        // Wine maps a missing last name but not a missing folder: step up to
        // the part that exists.
        size_t nCut = windows.find_last_of("\\/");
        if (nCut == std::string::npos || nCut < 2 || windows.size() <= 3)
            return CString();
        tail = "/" + windows.substr(nCut + 1) + tail;
        // For "C:\a\b" the tail becomes "/b" and the path becomes "C:\a"; for "C:\a" the cut at
        // index 2 keeps "C:\", and if that root fails too the loop returns empty.
        windows.erase(nCut == 2 && windows[1] == ':' ? nCut + 1 : nCut);
    }
#else
    (void)pszFullPath;
    return CString();
#endif
}
