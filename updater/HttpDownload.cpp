#include "HttpDownload.h"

#include "CPeerCallThread.h"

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

void CloseInternetHandle(HINTERNET& hHandle)
{
    if (hHandle != NULL)
        InternetCloseHandle(hHandle);
    hHandle = NULL;
}

// The WinINet side of one download: its handles, and what its two calls
// hand back. Lives on its CPeerCallThread, which deletes it there.
class DownloadWork : public IPeerWork
{
public:
    enum
    {
        CALL_OPEN, // the session, the request, its redirections, status and length
        CALL_READ  // the next piece of the body
    };

    DownloadWork(const std::string& strUrl, const char* pszAgent, const char* pszProxy,
                 const DownloadTimeouts& timeouts)
        : m_lFailure(0)
        , m_dwStatus(0)
        , m_bHaveLength(FALSE)
        , m_dwLength(0)
        , m_bRead(FALSE)
        , m_dwRead(0)
        , m_strUrl(strUrl)
        , m_strAgent(pszAgent)
        , m_strProxy(pszProxy != NULL ? pszProxy : "")
        , m_timeouts(timeouts)
        , m_hSession(NULL)
        , m_hConnect(NULL)
        , m_hUrl(NULL)
    {
    }
    ~DownloadWork() override
    {
        CloseInternetHandle(m_hUrl);
        CloseInternetHandle(m_hConnect);
        CloseInternetHandle(m_hSession);
    }
    void Run(int nCall) override
    {
        if (nCall == CALL_OPEN)
            Open();
        else
            Read();
    }

    // CALL_OPEN: 0, or the download's result code.
    LONG m_lFailure;
    DWORD m_dwStatus;
    BOOL m_bHaveLength;
    DWORD m_dwLength;
    // CALL_READ
    BOOL m_bRead;
    DWORD m_dwRead;
    char m_buffer[kChunk];

private:
    void Open()
    {
        BOOL bProxy = !m_strProxy.empty();
        m_hSession = InternetOpenA(m_strAgent.c_str(), bProxy ? INTERNET_OPEN_TYPE_PROXY : INTERNET_OPEN_TYPE_PRECONFIG,
                                   bProxy ? m_strProxy.c_str() : NULL, NULL, 0);
        if (m_hSession == NULL)
        {
            m_lFailure = DOWNLOAD_NO_SESSION;
            return;
        }
        // Redirections are followed here, not by WinINet, so that each
        // target can be held to http.
        BOOL bFound = FALSE;
        for (int nHop = 0;; nHop++)
        {
            m_hUrl = OpenUrl(m_hSession, m_strUrl, m_timeouts, m_hConnect);
            if (m_hUrl == NULL)
            {
                m_lFailure = DOWNLOAD_NO_CONNECTION;
                return;
            }
            DWORD dwError = QueryNumber(m_hUrl, HTTP_QUERY_STATUS_CODE, m_dwStatus, bFound);
            if (dwError != ERROR_SUCCESS)
            {
                m_lFailure = (LONG)dwError;
                return;
            }
            if (!IsRedirect(m_dwStatus))
                break;
            std::string strTarget = RedirectTarget(m_hUrl, m_strUrl);
            if (strTarget.empty() || nHop >= kMaxRedirects)
            {
                m_lFailure = DOWNLOAD_BAD_REDIRECT;
                return;
            }
            CloseInternetHandle(m_hUrl);
            CloseInternetHandle(m_hConnect);
            m_strUrl = strTarget;
        }
        if (m_dwStatus >= 400)
        {
            m_lFailure = (LONG)m_dwStatus;
            return;
        }
        DWORD dwError = QueryNumber(m_hUrl, HTTP_QUERY_CONTENT_LENGTH, m_dwLength, m_bHaveLength);
        if (dwError != ERROR_SUCCESS)
            m_lFailure = (LONG)dwError;
    }

    void Read()
    {
        // Only what has arrived is read, so that a trickling server cannot
        // keep one read waiting past the limits for a whole buffer.
        DWORD dwAvailable = 0;
        m_dwRead = 0;
        m_bRead = InternetQueryDataAvailable(m_hUrl, &dwAvailable, 0, 0) &&
                  InternetReadFile(m_hUrl, m_buffer, dwAvailable == 0 ? kChunk : std::min<DWORD>(dwAvailable, kChunk),
                                   &m_dwRead);
    }

    std::string m_strUrl;
    std::string m_strAgent;
    std::string m_strProxy;
    DownloadTimeouts m_timeouts;
    HINTERNET m_hSession;
    HINTERNET m_hConnect;
    HINTERNET m_hUrl;
};

// The time limits of one download: its deadline, the limit of its answer
// and its body's minimum rate, judged over whole windows of dwRateWindowMs.
class TransferClock
{
public:
    TransferClock(const DownloadTimeouts& timeouts, DWORD dwStart)
        : m_timeouts(timeouts)
        , m_dwStart(dwStart)
        , m_dwWindowStart(dwStart)
        , m_nWindowBytes(0)
    {
    }
    // How long the answer may still take to begin.
    DWORD AnswerLimit() const { return std::min(m_timeouts.dwAnswerMs, LeftBeforeDeadline()); }
    // How long one read of the body may wait: within the deadline, and
    // past WinINet's own receive timeout only by a grace, so that a call
    // that timeout does not end is still given up.
    DWORD ReadLimit() const
    {
        DWORD dwStall = m_timeouts.dwStallMs;
        return std::min(dwStall > INFINITE - kReadGraceMs ? INFINITE : dwStall + kReadGraceMs, LeftBeforeDeadline());
    }
    void StartBody() { m_dwWindowStart = GetTickCount(); }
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
    static const DWORD kReadGraceMs = 5000;

    DWORD LeftBeforeDeadline() const
    {
        if (m_timeouts.dwDeadlineMs == 0)
            return INFINITE;
        DWORD dwSpent = GetTickCount() - m_dwStart;
        return dwSpent >= m_timeouts.dwDeadlineMs ? 0 : m_timeouts.dwDeadlineMs - dwSpent;
    }

    const DownloadTimeouts& m_timeouts;
    DWORD m_dwStart;
    DWORD m_dwWindowStart;
    unsigned long long m_nWindowBytes;
};

// The download's CPeerCallThread: ended when the download is, unless a
// call outlasted its limit and the thread was abandoned with it.
class PeerCalls
{
public:
    explicit PeerCalls(CPeerCallThread* pThread)
        : m_pThread(pThread)
    {
    }
    ~PeerCalls()
    {
        if (m_pThread != NULL)
            m_pThread->End();
    }
    BOOL Call(int nCall, DWORD dwLimitMs)
    {
        if (m_pThread->Call(nCall, dwLimitMs))
            return TRUE;
        m_pThread = NULL;
        return FALSE;
    }

private:
    PeerCalls(const PeerCalls&);
    PeerCalls& operator=(const PeerCalls&);

    CPeerCallThread* m_pThread;
};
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

    TransferClock clock(timeouts, GetTickCount());
    DownloadWork* pWork = new DownloadWork(szCanonical, szAgent, pszProxy, timeouts);
    CPeerCallThread::StartResult nStarted;
    CPeerCallThread* pThread = CPeerCallThread::Start(pWork, nStarted);
    if (pThread == NULL)
    {
        lResult = nStarted == CPeerCallThread::TOO_MANY_ABANDONED ? DOWNLOAD_PEERS_HANGING : DOWNLOAD_NO_SESSION;
        return FALSE;
    }
    // pWork is read only after a call that returned in time.
    PeerCalls calls(pThread);
    if (!calls.Call(DownloadWork::CALL_OPEN, clock.AnswerLimit()))
    {
        lResult = DOWNLOAD_TOO_SLOW;
        return FALSE;
    }
    if (pWork->m_lFailure != 0)
    {
        lResult = pWork->m_lFailure;
        return FALSE;
    }
    const DWORD dwStatus = pWork->m_dwStatus;
    const BOOL bHaveLength = pWork->m_bHaveLength;
    dwContentLength = pWork->m_dwLength;

    HANDLE hFile = CreateFileA(pszFile, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
    {
        lResult = DOWNLOAD_FILE_FAILED;
        return FALSE;
    }

    DWORD dwTotal = 0;
    LONG lCode = 200;
    clock.StartBody();
    for (;;)
    {
        // A read begun past the deadline would only be given up.
        DWORD dwLimit = clock.ReadLimit();
        if (dwLimit == 0 || !calls.Call(DownloadWork::CALL_READ, dwLimit))
        {
            lCode = DOWNLOAD_TOO_SLOW;
            break;
        }
        if (!pWork->m_bRead)
        {
            lCode = DOWNLOAD_READ_FAILED;
            break;
        }
        DWORD dwRead = pWork->m_dwRead;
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
        if (!WriteFile(hFile, pWork->m_buffer, dwRead, &dwWritten, NULL) || dwWritten != dwRead)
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
        DeleteFileA(pszFile);
    else
        dwContentLength = dwTotal;
    lResult = lCode;
    return lCode == 200;
}
