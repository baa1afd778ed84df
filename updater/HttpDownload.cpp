#include "HttpDownload.h"

#include <wininet.h>
#include <urlmon.h>

#include <algorithm>
#include <string>

namespace
{
const DWORD kCanonicalSize = 1024;
const DWORD kPartSize = 2084;
const DWORD kAgentSize = 999;
const DWORD kChunk = 2048;
const int kMaxRedirects = 10;

// A numeric header; ERROR_HTTP_HEADER_NOT_FOUND gives 0 and bFound FALSE.
DWORD QueryNumber(HINTERNET hRequest, DWORD dwInfo, DWORD& dwValue, BOOL& bFound)
{
    dwValue = 0;
    bFound = FALSE;
    DWORD dwSize = sizeof dwValue;
    if (HttpQueryInfoA(hRequest, dwInfo | HTTP_QUERY_FLAG_NUMBER, &dwValue, &dwSize, NULL))
    {
        bFound = TRUE;
        return ERROR_SUCCESS;
    }
    DWORD dwError = GetLastError();
    dwValue = 0;
    return dwError == ERROR_HTTP_HEADER_NOT_FOUND ? ERROR_SUCCESS : dwError;
}

bool IsRedirect(DWORD dwStatus)
{
    return dwStatus == 301 || dwStatus == 302 || dwStatus == 303 || dwStatus == 307 || dwStatus == 308;
}

// The scheme of an absolute URL; FALSE when it cannot be cracked, a host or
// path longer than kPartSize included.
BOOL CrackScheme(LPCSTR pszUrl, INTERNET_SCHEME& nScheme)
{
    char szHost[kPartSize], szPath[kPartSize];
    URL_COMPONENTSA parts = {};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = szHost;
    parts.dwHostNameLength = kPartSize;
    parts.lpszUrlPath = szPath;
    parts.dwUrlPathLength = kPartSize;
    if (!InternetCrackUrlA(pszUrl, 0, 0, &parts))
        return FALSE;
    nScheme = parts.nScheme;
    return TRUE;
}

// The absolute http address a redirection names, or "". https is not
// followed: WinINet's TLS handshake runs before any receive limit applies,
// so a stalling peer could hold the download for ever; the update URL
// itself is http only for the same reason.
std::string RedirectTarget(HINTERNET hRequest, const std::string& strBase)
{
    char szLocation[kCanonicalSize * 2];
    DWORD dwSize = sizeof szLocation;
    if (!HttpQueryInfoA(hRequest, HTTP_QUERY_LOCATION, szLocation, &dwSize, NULL) || !IsUrlText(szLocation))
        return std::string();
    char szTarget[kCanonicalSize * 2];
    DWORD dwTarget = sizeof szTarget;
    if (!InternetCombineUrlA(strBase.c_str(), szLocation, szTarget, &dwTarget, ICU_BROWSER_MODE))
        return std::string();

    INTERNET_SCHEME nScheme;
    if (!CrackScheme(szTarget, nScheme) || nScheme != INTERNET_SCHEME_HTTP)
        return std::string();
    return szTarget;
}

// One GET of an absolute http URL on its own connection handle,
// with the timeouts set on it: WinINet applies the send and receive limits
// of connection and request handles (not of the session), which
// InternetOpenUrl creates and sends before they could be set.
HINTERNET OpenUrl(HINTERNET hSession, const std::string& strUrl, const DownloadTimeouts& timeouts, HINTERNET& hConnect)
{
    hConnect = NULL;
    char szHost[kPartSize], szPath[kPartSize], szExtra[kPartSize];
    URL_COMPONENTSA parts = {};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = szHost;
    parts.dwHostNameLength = kPartSize;
    parts.lpszUrlPath = szPath;
    parts.dwUrlPathLength = kPartSize;
    parts.lpszExtraInfo = szExtra;
    parts.dwExtraInfoLength = kPartSize;
    if (!InternetCrackUrlA(strUrl.c_str(), 0, 0, &parts))
        return NULL;
    hConnect = InternetConnectA(hSession, szHost, parts.nPort, NULL, NULL, INTERNET_SERVICE_HTTP, 0, 0);
    if (hConnect == NULL)
        return NULL;
    DWORD dwConnect = timeouts.dwConnectMs, dwStall = timeouts.dwStallMs;
    InternetSetOptionA(hConnect, INTERNET_OPTION_CONNECT_TIMEOUT, &dwConnect, sizeof dwConnect);
    InternetSetOptionA(hConnect, INTERNET_OPTION_SEND_TIMEOUT, &dwStall, sizeof dwStall);
    InternetSetOptionA(hConnect, INTERNET_OPTION_RECEIVE_TIMEOUT, &dwStall, sizeof dwStall);

    std::string strObject = std::string(szPath) + szExtra;
    if (strObject.empty())
        strObject = "/";
    DWORD dwFlags =
        INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_RELOAD;
    HINTERNET hRequest = HttpOpenRequestA(hConnect, "GET", strObject.c_str(), NULL, NULL, NULL, dwFlags, 0);
    if (hRequest == NULL)
        return NULL;
    InternetSetOptionA(hRequest, INTERNET_OPTION_SEND_TIMEOUT, &dwStall, sizeof dwStall);
    InternetSetOptionA(hRequest, INTERNET_OPTION_RECEIVE_TIMEOUT, &dwStall, sizeof dwStall);
    if (!HttpSendRequestA(hRequest, NULL, 0, NULL, 0))
    {
        InternetCloseHandle(hRequest);
        return NULL;
    }
    return hRequest;
}

// The time limits of one download's body: its deadline and its minimum
// rate, judged over whole windows of dwRateWindowMs.
class TransferClock
{
public:
    TransferClock(const DownloadTimeouts& timeouts, DWORD dwStart)
        : m_timeouts(timeouts)
        , m_dwStart(dwStart)
        , m_dwWindowStart(GetTickCount())
        , m_nWindowBytes(0)
    {
    }
    // False once the download is too late or too slow.
    bool Count(DWORD dwBytes)
    {
        DWORD dwNow = GetTickCount();
        if (m_timeouts.dwDeadlineMs != 0 && dwNow - m_dwStart >= m_timeouts.dwDeadlineMs)
            return false;
        m_nWindowBytes += dwBytes;
        DWORD dwWindow = dwNow - m_dwWindowStart;
        if (m_timeouts.dwRateWindowMs == 0 || dwWindow < m_timeouts.dwRateWindowMs)
            return true;
        if (m_nWindowBytes * 1000 < static_cast<unsigned long long>(m_timeouts.dwMinimumRate) * dwWindow)
            return false;
        m_dwWindowStart = dwNow;
        m_nWindowBytes = 0;
        return true;
    }

private:
    const DownloadTimeouts& m_timeouts;
    DWORD m_dwStart;
    DWORD m_dwWindowStart;
    unsigned long long m_nWindowBytes;
};

BOOL Fail(LONG& lResult, LONG lCode, HINTERNET hUrl, HINTERNET hConnect, HINTERNET hSession)
{
    if (hUrl != NULL)
        InternetCloseHandle(hUrl);
    if (hConnect != NULL)
        InternetCloseHandle(hConnect);
    if (hSession != NULL)
        InternetCloseHandle(hSession);
    lResult = lCode;
    return FALSE;
}
} // namespace

BOOL IsUrlText(LPCSTR pszUrl)
{
    if (pszUrl == NULL)
        return FALSE;
    for (const unsigned char* p = (const unsigned char*)pszUrl; *p != '\0'; p++)
    {
        if (*p <= ' ' || *p == 0x7f)
            return FALSE;
    }
    return TRUE;
}

BOOL HttpDownloadToFile(LPCSTR pszUrl, DWORD& dwContentLength, LONG& lResult, LPCSTR pszFile, LPCSTR pszProxy,
                        const DownloadTimeouts& timeouts)
{
    char szCanonical[kCanonicalSize];
    DWORD dwCanonical = kCanonicalSize;
    if (!IsUrlText(pszUrl) || !InternetCanonicalizeUrlA(pszUrl, szCanonical, &dwCanonical, ICU_BROWSER_MODE))
        return FALSE;

    INTERNET_SCHEME nScheme;
    if (!CrackScheme(szCanonical, nScheme))
        return FALSE;
    if (nScheme != INTERNET_SCHEME_HTTP)
    {
        lResult = DOWNLOAD_NOT_HTTP;
        return FALSE;
    }

    // Wine fills the buffer but answers E_OUTOFMEMORY, so the text is
    // taken whenever its length fits.
    char szAgent[kAgentSize] = "";
    DWORD dwAgent = 0;
    UrlMkGetSessionOption(URLMON_OPTION_USERAGENT, szAgent, sizeof szAgent, &dwAgent, 0);
    if (dwAgent == 0 || dwAgent > sizeof szAgent)
        szAgent[0] = '\0';
    szAgent[kAgentSize - 1] = '\0';

    DWORD dwStart = GetTickCount();
    BOOL bProxy = pszProxy != NULL && *pszProxy != '\0';
    HINTERNET hSession = InternetOpenA(szAgent, bProxy ? INTERNET_OPEN_TYPE_PROXY : INTERNET_OPEN_TYPE_PRECONFIG,
                                       bProxy ? pszProxy : NULL, NULL, 0);
    if (hSession == NULL)
        return Fail(lResult, DOWNLOAD_NO_SESSION, NULL, NULL, NULL);

    // Redirections are followed here, not by WinINet, so that each target
    // can be held to http.
    std::string strUrl = szCanonical;
    HINTERNET hUrl = NULL;
    HINTERNET hConnect = NULL;
    DWORD dwStatus = 0;
    BOOL bFound = FALSE;
    for (int nHop = 0;; nHop++)
    {
        hUrl = OpenUrl(hSession, strUrl, timeouts, hConnect);
        if (hUrl == NULL)
            return Fail(lResult, DOWNLOAD_NO_CONNECTION, NULL, hConnect, hSession);
        DWORD dwError = QueryNumber(hUrl, HTTP_QUERY_STATUS_CODE, dwStatus, bFound);
        if (dwError != ERROR_SUCCESS)
            return Fail(lResult, (LONG)dwError, hUrl, hConnect, hSession);
        if (!IsRedirect(dwStatus))
            break;
        std::string strTarget = RedirectTarget(hUrl, strUrl);
        if (strTarget.empty() || nHop >= kMaxRedirects)
            return Fail(lResult, DOWNLOAD_BAD_REDIRECT, hUrl, hConnect, hSession);
        InternetCloseHandle(hUrl);
        InternetCloseHandle(hConnect);
        hUrl = hConnect = NULL;
        strUrl = strTarget;
    }
    if (dwStatus >= 400)
        return Fail(lResult, (LONG)dwStatus, hUrl, hConnect, hSession);

    BOOL bHaveLength = FALSE;
    DWORD dwError = QueryNumber(hUrl, HTTP_QUERY_CONTENT_LENGTH, dwContentLength, bHaveLength);
    if (dwError != ERROR_SUCCESS)
        return Fail(lResult, (LONG)dwError, hUrl, hConnect, hSession);

    HANDLE hFile = CreateFileA(pszFile, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return Fail(lResult, DOWNLOAD_FILE_FAILED, hUrl, hConnect, hSession);

    char buffer[kChunk];
    DWORD dwTotal = 0;
    LONG lCode = 200;
    TransferClock clock(timeouts, dwStart);
    for (;;)
    {
        // Only what has arrived is read, so that a trickling server cannot
        // keep one read waiting past the limits for a whole buffer.
        DWORD dwAvailable = 0;
        if (!InternetQueryDataAvailable(hUrl, &dwAvailable, 0, 0))
        {
            lCode = DOWNLOAD_READ_FAILED;
            break;
        }
        DWORD dwRead = 0;
        if (!InternetReadFile(hUrl, buffer, dwAvailable == 0 ? kChunk : std::min<DWORD>(dwAvailable, kChunk), &dwRead))
        {
            lCode = DOWNLOAD_READ_FAILED;
            break;
        }
        if (!clock.Count(dwRead))
        {
            lCode = DOWNLOAD_TOO_SLOW;
            break;
        }
        if (dwRead == 0)
        {
            // No status line and not a byte: the server closed the
            // connection without answering.
            if (dwStatus == 0 && dwTotal == 0)
                lCode = DOWNLOAD_NO_CONNECTION;
            // A connection closed before the announced length is a failed
            // read, not the end of the body.
            else if (bHaveLength && dwTotal != dwContentLength)
                lCode = DOWNLOAD_READ_FAILED;
            break;
        }
        DWORD dwWritten = 0;
        if (!WriteFile(hFile, buffer, dwRead, &dwWritten, NULL) || dwWritten != dwRead)
        {
            lCode = DOWNLOAD_FILE_FAILED;
            break;
        }
        dwTotal += dwRead;
    }
    BOOL bClosed = CloseHandle(hFile);
    if (lCode == 200 && !bClosed)
        lCode = DOWNLOAD_FILE_FAILED;
    if (lCode != 200)
    {
        DeleteFileA(pszFile);
        return Fail(lResult, lCode, hUrl, hConnect, hSession);
    }
    dwContentLength = dwTotal;
    InternetCloseHandle(hUrl);
    InternetCloseHandle(hConnect);
    InternetCloseHandle(hSession);
    lResult = 200;
    return TRUE;
}
