/*
 * Decides whether a certificate bundle file can be handed to the client library, and builds the
 * message for one that cannot. CheckCABundle runs its checks in a fixed order: the file exists, it
 * is not a folder, it reads whole within kMaxBundleBytes, it holds a PEM certificate marker, and
 * its path converts to a host path. The first check that fails sets strProblem and ends the chain.
 * strHostPath is filled only when every check passes. CABundleProblemText wraps such a problem
 * sentence in the message box text.
 */
#include "CABundle.h"

#include "CHostPath.h"

#include <shlwapi.h>
#include <windows.h>

#include <string>

namespace
{
// Far above any real bundle; a larger file is not a bundle.
const DWORD kMaxBundleBytes = 16 * 1024 * 1024;

// The bundle's bytes; FALSE when the file cannot be opened or read.
BOOL ReadWholeFile(LPCSTR pszPath, std::string& text, DWORD& dwError)
{
    HANDLE hFile =
        CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
    {
        dwError = GetLastError();
        return FALSE;
    }
    DWORD dwSize = GetFileSize(hFile, NULL);
    // GetFileSize with a NULL high part gives INVALID_FILE_SIZE on failure; a file above the cap
    // is refused without a read.
    BOOL bRead = dwSize != INVALID_FILE_SIZE && dwSize <= kMaxBundleBytes;
    if (bRead)
    {
        DWORD dwDone = 0;
        text.resize(dwSize);
        // An empty file counts as read, so `&text[0]` is never taken on an empty string; it then
        // fails the certificate check.
        bRead = dwSize == 0 || (ReadFile(hFile, &text[0], dwSize, &dwDone, NULL) && dwDone == dwSize);
    }
    // The error is taken before CloseHandle, which could otherwise replace it.
    dwError = bRead ? ERROR_SUCCESS : GetLastError();
    CloseHandle(hFile);
    return bRead;
}
} // namespace

CABundleState CheckCABundle(LPCSTR pszPath, CString& strHostPath, CString& strProblem)
{
    // Both outputs are cleared first, so every return leaves them either empty or set by this
    // call.
    strHostPath.Empty();
    strProblem.Empty();
    if (!pszPath || !*pszPath || !PathFileExistsA(pszPath))
        return CA_BUNDLE_ABSENT;

    std::string text;
    DWORD dwError = ERROR_SUCCESS;
    CHostPath hostPath;
    if (PathIsDirectoryA(pszPath))
        strProblem = "it is a folder, not a file.";
    else if (!ReadWholeFile(pszPath, text, dwError))
        strProblem = dwError == ERROR_ACCESS_DENIED ? "you have no permission to read it." : "it cannot be read.";
    // Text certificates (PEM) are what the client library reads.
    else if (text.find("CERTIFICATE-----") == std::string::npos)
        strProblem = "it holds no certificate.";
    else if (!CHostPath::FromWindowsPath(pszPath, hostPath))
        strProblem = "its location cannot be handed to the secure connection.";
    // hostPath was filled only if FromWindowsPath ran and succeeded, which is the only way to
    // reach the end with no problem.
    if (!strProblem.IsEmpty())
        return CA_BUNDLE_UNUSABLE;
    strHostPath = hostPath.GetText();
    return CA_BUNDLE_USABLE;
}

CString CABundleProblemText(LPCSTR pszPath, LPCSTR pszProblem)
{
    CString strText("The certificate bundle \n");
    strText += pszPath;
    strText += "\n cannot be used for a secure connection: ";
    strText += pszProblem;
    strText += "\n Please replace it with a readable bundle of certificates, or remove it to use the system's "
               "certificates.";
    return strText;
}
